// The body side of trigger volumes: which object enters (found by its tag) and
// how an entry reaches it. Physics, the runner and the tests share these.
#pragma once
#include <string_view>

namespace bw {

class SceneObject;

// Every component of `body` gets onTriggerEnter(volume), disabled ones too;
// components a handler attaches to the body are reached as well.
void deliverTriggerEnter(SceneObject& body, SceneObject& volume);

// The first object with this tag that is active in the hierarchy and not about
// to be destroyed, in creation order; null when there is none.
SceneObject* findActiveWithTag(std::string_view tag);

}  // namespace bw
