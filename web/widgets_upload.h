// Forced into the widget library's GL backend alone (web/CMakeLists.txt).
// Its version here uploads each frame's vertices into the last frame's
// buffers with glBufferSubData; in a browser that makes the GPU process copy
// around buffers still in use. One glBufferData per upload gives it fresh
// storage instead, as the library's later versions do.
#pragma once
#include <GLES2/gl2.h>

static inline void bwWidgetsUpload(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  if (offset == 0) glBufferData(target, size, data, GL_STREAM_DRAW);
  else glBufferSubData(target, offset, size, data);
}
#define glBufferSubData bwWidgetsUpload
