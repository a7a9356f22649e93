#include "pellix/toolkit/canvas_capture.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>

// GLX's loader, declared here: its header's X11 names clash with raylib's.
extern "C" void (*glXGetProcAddressARB(const GLubyte* name))();
extern "C" void* glXGetCurrentContext();

namespace pellix::toolkit {

namespace {

constexpr int kBatchQuads = 4096;  // raylib's own batch holds 8192; canvases draw far fewer
constexpr int kLastDraw = RL_DEFAULT_BATCH_DRAWCALLS - 1;
constexpr int kFlushMark = -1;  // no drawing mode
// A clear colour no raylib Color gives (theirs are multiples of 1/255): unchanged after the
// drawing, nothing cleared.
constexpr float kUnset[4] = {0.3f / 255, 0.7f / 255, 0.1f / 255, 0.9f / 255};

template <typename Fn>
Fn load(const char* name) {
  return reinterpret_cast<Fn>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

struct CanvasCapture::Gl {
  using GetFloats = void (*)(GLenum, GLfloat*);
  using ClearColor = void (*)(GLfloat, GLfloat, GLfloat, GLfloat);
  using Switch = void (*)(GLenum);
  GetFloats get_floats = load<GetFloats>("glGetFloatv");
  ClearColor clear_color = load<ClearColor>("glClearColor");
  Switch enable = load<Switch>("glEnable");
  Switch disable = load<Switch>("glDisable");

  bool complete() const { return get_floats && clear_color && enable && disable; }
};

CanvasCapture::CanvasCapture() = default;

CanvasCapture::~CanvasCapture() {
  if (gl_) rlUnloadRenderBatch(batch_);
}

bool CanvasCapture::usable() {
  if (tried_) return gl_ != nullptr;
  tried_ = true;
  if (!glXGetCurrentContext()) return false;
  auto gl = std::make_unique<Gl>();
  if (!gl->complete()) return false;
  batch_ = rlLoadRenderBatch(1, kBatchQuads);
  gl_ = std::move(gl);
  return true;
}

// With the rasterizer discarding, a clear or a draw that reaches OpenGL during the drawing
// changes no pixel and wakes no rasterizer thread. Every flush of the batch resets all its
// draw calls, the last one too, which no drawing reaches without a flush: so a mark there
// that is gone tells that some of the drawing reached OpenGL before the end.
void CanvasCapture::begin(const RenderTexture2D& target) {
  w_ = target.texture.width;
  h_ = target.texture.height;
  BeginTextureMode(target);
  rlSetRenderBatchActive(&batch_);
  gl_->enable(GL_RASTERIZER_DISCARD);
  gl_->clear_color(kUnset[0], kUnset[1], kUnset[2], kUnset[3]);
  batch_.draws[kLastDraw].mode = kFlushMark;
}

CanvasCapture::Outcome CanvasCapture::end(uint64_t last) {
  bool early = batch_.draws[kLastDraw].mode != kFlushMark;
  float c[4];
  gl_->get_floats(GL_COLOR_CLEAR_VALUE, c);
  bool cleared = c[0] != kUnset[0] || c[1] != kUnset[1] || c[2] != kUnset[2] || c[3] != kUnset[3];
  auto byte = [](float v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.f, 1.f) * 255));
  };
  uint32_t clear = byte(c[0]) << 24 | byte(c[1]) << 16 | byte(c[2]) << 8 | byte(c[3]);

  Outcome out;
  if (early) {
    out.result = Result::spilled;
  } else {
    out.fingerprint = cleared ? fingerprint(clear, w_, h_) : 0;
    if (out.fingerprint && out.fingerprint == last) out.result = Result::same;
  }
  if (out.result == Result::drawn) {
    gl_->disable(GL_RASTERIZER_DISCARD);
    if (cleared) {
      rlClearColor(clear >> 24, (clear >> 16) & 0xff, (clear >> 8) & 0xff, clear & 0xff);
      rlClearScreenBuffers();
    }
  }
  if (out.result != Result::drawn) forget_batch();
  rlSetRenderBatchActive(nullptr);  // flushes the batch
  gl_->disable(GL_RASTERIZER_DISCARD);
  EndTextureMode();
  return out;
}

void CanvasCapture::abandon() {
  forget_batch();
  rlSetRenderBatchActive(nullptr);
  gl_->disable(GL_RASTERIZER_DISCARD);
  EndTextureMode();
}

// A flush of a batch whose draw calls are empty calls no draw at all: even a discarded one
// would set the software rasterizer's threads to work on nothing.
void CanvasCapture::forget_batch() {
  for (int i = 0; i < batch_.drawCounter && i < RL_DEFAULT_BATCH_DRAWCALLS; ++i)
    batch_.draws[i].vertexCount = 0;
}

// The batch as rlDrawRenderBatch would draw it, with what it is drawn under. 0 when a draw
// samples a texture other than raylib's white one and its default font, whose pixels may
// change where the drawing cannot tell.
uint64_t CanvasCapture::fingerprint(uint32_t clear, int w, int h) const {
  unsigned white = rlGetTextureIdDefault(), font = GetFontDefault().texture.id;
  XXH3_state_t* st = XXH3_createState();
  if (!st) return 0;
  XXH3_64bits_reset(st);
  int size[2] = {w, h};
  XXH3_64bits_update(st, size, sizeof size);
  XXH3_64bits_update(st, &clear, sizeof clear);
  Matrix m[2] = {rlGetMatrixModelview(), rlGetMatrixProjection()};
  XXH3_64bits_update(st, m, sizeof m);
  float line = rlGetLineWidth();
  XXH3_64bits_update(st, &line, sizeof line);
  const rlVertexBuffer& vb = batch_.vertexBuffer[batch_.currentBuffer];
  bool foreign = false;
  for (int i = 0, at = 0; i < batch_.drawCounter; ++i) {
    const rlDrawCall& d = batch_.draws[i];
    foreign = foreign || (d.vertexCount > 0 && d.textureId != white && d.textureId != font);
    if (d.vertexCount < 0 || at + d.vertexCount > kBatchQuads * 4) {
      foreign = true;  // not a batch raylib could have drawn
      break;
    }
    int head[3] = {d.mode, d.vertexCount, static_cast<int>(d.textureId)};
    XXH3_64bits_update(st, head, sizeof head);
    size_t n = static_cast<size_t>(d.vertexCount), from = static_cast<size_t>(at);
    XXH3_64bits_update(st, vb.vertices + from * 3, n * 3 * sizeof(float));
    XXH3_64bits_update(st, vb.texcoords + from * 2, n * 2 * sizeof(float));
    XXH3_64bits_update(st, vb.normals + from * 3, n * 3 * sizeof(float));
    XXH3_64bits_update(st, vb.colors + from * 4, n * 4);
    at += d.vertexCount + d.vertexAlignment;
  }
  uint64_t hash = XXH3_64bits_digest(st) | 1;
  XXH3_freeState(st);
  return foreign ? 0 : hash;
}

}  // namespace pellix::toolkit
