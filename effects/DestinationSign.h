// A bus's destination sign: its texture holds one row of lettering per route,
// and the sign shows the row of the route being driven, the first of its
// level objects that is active. Seen only: it changes nothing the game reads.
#pragma once
#include "platform/core/engine.h"
#include "platform/core/list.h"

class DestinationSign : public bw::Component {
 public:
  bw::List<bw::SceneObject*> levels;  // one per route, in the texture's row order

  void onCreate() override;
  void onFrame() override;

  static void describe(bw::ClassBuilder<DestinationSign>& c);

 private:
  bw::RenderComponent* rend_ = nullptr;
  // The row shown and the material instance it was set on: set again only
  // when the route changes or the renderer's material is replaced.
  int shown_ = -1;
  const bw::Material* instance_ = nullptr;
};
