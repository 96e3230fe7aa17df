// The scissor box and blend state, answered from what the game last set.
// Chromium answers those queries from its GPU process: each one waits for
// every command before it, the whole frame so far. The widget library reads
// them every frame to put them back, and the frame took four times as long.
// Until the game first sets one, the query goes to the context as before.
// Kept in arrays made once: these run for every widget drawn.
mergeInto(LibraryManager.library, {
  $bwKeep: function(key, a, b, c, d) {
    var k = GLctx[key] || (GLctx[key] = [0, 0, 0, 0]);
    k[0] = a; k[1] = b; k[2] = c; k[3] = d;
  },
  glScissor__sig: 'viiii',
  glScissor__deps: ['$bwKeep'],
  glScissor: function(x, y, w, h) {
    GLctx.scissor(x, y, w, h);
    bwKeep('bwScissor', x, y, w, h);
  },
  glBlendFunc__sig: 'vii',
  glBlendFunc__deps: ['$bwKeep'],
  glBlendFunc: function(src, dst) {
    GLctx.blendFunc(src, dst);
    bwKeep('bwBlend', src, dst, src, dst);
  },
  glBlendFuncSeparate__sig: 'viiii',
  glBlendFuncSeparate__deps: ['$bwKeep'],
  glBlendFuncSeparate: function(srcRgb, dstRgb, srcAlpha, dstAlpha) {
    GLctx.blendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
    bwKeep('bwBlend', srcRgb, dstRgb, srcAlpha, dstAlpha);
  },
  glBlendEquation__sig: 'vi',
  glBlendEquation__deps: ['$bwKeep'],
  glBlendEquation: function(mode) {
    GLctx.blendEquation(mode);
    bwKeep('bwEquation', mode, mode, 0, 0);
  },
  glBlendEquationSeparate__sig: 'vii',
  glBlendEquationSeparate__deps: ['$bwKeep'],
  glBlendEquationSeparate: function(rgb, alpha) {
    GLctx.blendEquationSeparate(rgb, alpha);
    bwKeep('bwEquation', rgb, alpha, 0, 0);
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
