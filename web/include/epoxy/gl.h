// The browser build: WebGL 2 is OpenGL ES 3.0, whose header stands in for the
// desktop's GL loader.
#pragma once
#include <GLES3/gl3.h>
