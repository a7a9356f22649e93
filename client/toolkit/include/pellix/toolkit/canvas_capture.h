// A canvas's drawing held back from its texture until it is known to differ from the last.
//
// raylib batches shapes and text and sends them to OpenGL only when the batch is flushed.
// A drawing that clears and then only adds to the batch is therefore whole before any of it
// is rasterized: its clear colour, its vertices and its matrices tell it apart, and a drawing
// like the last one costs no pixels. The drawing runs into a batch of our own with OpenGL's
// rasterizer discarding; a drawing that flushed the batch before the end (a 3D mode, a
// shader or blend mode, a scissor, a full batch) lost that part, and is drawn straight into
// its texture from then on. A mesh drawn outside a 3D mode does not flush the batch and is
// not seen: draw meshes between BeginMode3D and EndMode3D.
#pragma once

#include <raylib.h>
#include <rlgl.h>

#include <cstdint>
#include <memory>

namespace pellix::toolkit {

class CanvasCapture {
 public:
  CanvasCapture();
  ~CanvasCapture();
  CanvasCapture(const CanvasCapture&) = delete;
  CanvasCapture& operator=(const CanvasCapture&) = delete;

  // Makes its OpenGL objects on first use; false where the context lacks what it needs.
  bool usable();

  // Around the canvas's drawing into `target`.
  void begin(const RenderTexture2D& target);
  enum class Result {
    same,     // like the drawing that made `last`: nothing drawn, the texture stands
    drawn,    // drawn into the texture
    spilled,  // part of it reached OpenGL early: the texture stands, draw it straight
  };
  struct Outcome {
    Result result = Result::drawn;
    // What the drawing looks like; 0 when it cannot be told from the drawing (it does not
    // clear first, or samples a texture whose pixels may change).
    uint64_t fingerprint = 0;
  };
  Outcome end(uint64_t last);
  // Ends a drawing that failed part way: none of it reaches the texture.
  void abandon();

 private:
  struct Gl;
  uint64_t fingerprint(uint32_t clear, int w, int h) const;
  void forget_batch();

  bool tried_ = false;
  std::unique_ptr<Gl> gl_;
  rlRenderBatch batch_{};
  int w_ = 0, h_ = 0;
};

}  // namespace pellix::toolkit
