// The scissor box and blend state, answered from what the game last set.
// Chromium answers those queries from its GPU process: each one waits for
// every command before it, the whole frame so far. The widget library reads
// them every frame to put them back, and the frame took four times as long.
// Until the game first sets one, the query goes to the context as before.
// Kept in arrays made once: these run for every widget drawn.
mergeInto(LibraryManager.library, {
  glScissor__sig: 'viiii',
  glScissor: function(x, y, w, h) {
    GLctx.scissor(x, y, w, h);
    var s = GLctx.bwScissor || (GLctx.bwScissor = [0, 0, 0, 0]);
    s[0] = x; s[1] = y; s[2] = w; s[3] = h;
  },
  glBlendFunc__sig: 'vii',
  glBlendFunc: function(src, dst) {
    GLctx.blendFunc(src, dst);
    var b = GLctx.bwBlend || (GLctx.bwBlend = [0, 0, 0, 0]);
    b[0] = b[2] = src; b[1] = b[3] = dst;
  },
  glBlendFuncSeparate__sig: 'viiii',
  glBlendFuncSeparate: function(srcRgb, dstRgb, srcAlpha, dstAlpha) {
    GLctx.blendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
    var b = GLctx.bwBlend || (GLctx.bwBlend = [0, 0, 0, 0]);
    b[0] = srcRgb; b[1] = dstRgb; b[2] = srcAlpha; b[3] = dstAlpha;
  },
  glBlendEquation__sig: 'vi',
  glBlendEquation: function(mode) {
    GLctx.blendEquation(mode);
    var e = GLctx.bwEquation || (GLctx.bwEquation = [0, 0]);
    e[0] = e[1] = mode;
  },
  glBlendEquationSeparate__sig: 'vii',
  glBlendEquationSeparate: function(rgb, alpha) {
    GLctx.blendEquationSeparate(rgb, alpha);
    var e = GLctx.bwEquation || (GLctx.bwEquation = [0, 0]);
    e[0] = rgb; e[1] = alpha;
  },
  glGetIntegerv__sig: 'vii',
  glGetIntegerv__deps: ['$emscriptenWebGLGet'],
  glGetIntegerv: function(name, p) {
    var known = null, at = 0;
    switch (name) {
      case 0x0C10: known = GLctx.bwScissor; at = -1; break;  // SCISSOR_BOX, four values
      case 0x80C9: known = GLctx.bwBlend; at = 0; break;     // BLEND_SRC_RGB
      case 0x80C8: known = GLctx.bwBlend; at = 1; break;     // BLEND_DST_RGB
      case 0x80CB: known = GLctx.bwBlend; at = 2; break;     // BLEND_SRC_ALPHA
      case 0x80CA: known = GLctx.bwBlend; at = 3; break;     // BLEND_DST_ALPHA
      case 0x8009: known = GLctx.bwEquation; at = 0; break;  // BLEND_EQUATION_RGB
      case 0x883D: known = GLctx.bwEquation; at = 1; break;  // BLEND_EQUATION_ALPHA
    }
    if (!known || !p) return emscriptenWebGLGet(name, p, 0 /* integers */);
    if (at < 0) for (var i = 0; i < 4; ++i) HEAP32[(p >> 2) + i] = known[i];
    else HEAP32[p >> 2] = known[at];
  },
});
