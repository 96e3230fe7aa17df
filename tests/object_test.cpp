/*
 * Builds small object trees in the engine's world, changes them, runs single frames, and compares
 * the exact order of what happened with an expected list. The components defined here are probes:
 * some write their hook calls into a journal the fixture owns, others change the world from inside
 * a hook, so that objects and steps come and go while the engine is walking its lists. Setup fires
 * hooks too, so a test clears the journal just before the part it observes. The tables after that
 * compare poses with worked values and frame steps with expected letter strings.
 */
#include <algorithm>
#include <cctype>

#include "tests/testing.h"

namespace {
using namespace bw;

// Records the engine hooks it receives, in order, into a shared journal.
class Hooked : public Component {
 public:
  // Shared by all instances and dereferenced unchecked in note(), so it has to point at a live
  // vector before the first hook of a Hooked component can fire.
  static std::vector<std::string>* journal;
  std::string id;
  void note(const char* what) { journal->push_back(id + "." + what); }
  void onCreate() override { note("create"); }
  void onEnable() override { note("enable"); }
  void onDisable() override { note("disable"); }
  void onFrame() override { note("frame"); }
  void onTriggerEnter(SceneObject&) override { note("trigger"); }
  void onDestroy() override { note("destroy"); }
  static void describe(ClassBuilder<Hooked>& c) { c.field("id", &Hooked::id); }
};
std::vector<std::string>* Hooked::journal = nullptr;

class ObjectTest : public EngineTest {
 protected:
  // Each test runs on a new fixture object with its own journal vector, so the static pointer has
  // to be set again here.
  void SetUp() override {
    EngineTest::SetUp();
    registerClass<Hooked>("Hooked");
    Hooked::journal = &journal;
  }
  // On a visible object the create and enable hooks run inside addComponent, while id is still
  // empty, and are journaled as ".create" and ".enable". A caller that compares the journal
  // afterwards has to clear it first. On a hidden object the hooks wait until it is shown, and by
  // then the id is set.
  Hooked& hooked(SceneObject& o, const std::string& id) {
    journal.clear();
    auto& h = o.addComponent<Hooked>();
    h.id = id;
    return h;
  }
  std::vector<std::string> journal;
};

TEST_F(ObjectTest, OwnFlagAndHierarchyFlagAreDistinct) {
  World& w = engine().world;
  SceneObject& root = w.create("root");
  SceneObject& child = w.create("child", &root);
  // Hiding the root leaves the child's own flag alone and changes only the flag worked out through
  // the parents, so showing the root again brings the child back without touching it.
  root.setActive(false);
  EXPECT_TRUE(child.activeSelf());
  EXPECT_FALSE(child.activeInHierarchy());
  root.setActive(true);
  EXPECT_TRUE(child.activeInHierarchy());
  EXPECT_EQ(w.find("/root/child"), &child);
  EXPECT_EQ(child.path(), "/root/child");
}

TEST_F(ObjectTest, CreationOnceWhenFirstShownThenEnableDisable) {
  World& w = engine().world;
  SceneObject& panel = w.create("panel");
  panel.setActive(false);
  Hooked& h = hooked(panel, "h");
  EXPECT_TRUE(journal.empty()) << "a hidden object's component is not created";
  panel.setActive(true);
  panel.setActive(false);
  // The second showing gives an enable but no second create: creation belongs to the first showing
  // alone.
  panel.setActive(true);
  EXPECT_EQ(journal, (std::vector<std::string>{"h.create", "h.enable", "h.disable", "h.enable"}));
  journal.clear();
  h.setEnabled(false);
  // Two frames pass while h is disabled, and the expected list has no "h.frame" between the
  // disable and the trigger.
  frames(2);
  h.onTriggerEnter(panel);  // the engine delivers entries to disabled components too
  EXPECT_EQ(journal, (std::vector<std::string>{"h.disable", "h.trigger"}));
}

TEST_F(ObjectTest, FrameStepsOnlyForEnabledComponentsOnVisibleObjects) {
  World& w = engine().world;
  SceneObject& a = w.create("a");
  SceneObject& b = w.create("b");
  hooked(a, "a");
  Hooked& hb = hooked(b, "b");
  journal.clear();
  frames(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.frame", "b.frame"}));
  journal.clear();
  // One step is stopped through its object and the other through the component's own flag. Both
  // ways must deliver a disable hook and keep the frame step away.
  a.setActive(false);
  hb.setEnabled(false);
  frames(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"a.disable", "b.disable"}));
}

TEST_F(ObjectTest, DestroyTakesEffectAtTheEndOfTheFrame) {
  World& w = engine().world;
  SceneObject& a = w.create("a");
  SceneObject& child = w.create("c", &a);
  hooked(child, "c");
  journal.clear();
  // The destroy only marks the tree: lookups miss it at once, but its hooks wait for the frame to
  // end. The child goes with its parent, and since the expected list has no "c.frame", a doomed
  // component gets no step in its last frame.
  a.destroy();
  EXPECT_EQ(w.find("/a"), nullptr) << "a doomed object is no longer found";
  EXPECT_TRUE(journal.empty());
  frames(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"c.disable", "c.destroy"}));
  EXPECT_TRUE(w.objects().empty());
}

TEST_F(ObjectTest, ObjectsThatSurviveADestroyKeepTheirCreationOrder) {
  World& w = engine().world;
  std::vector<SceneObject*> made;
  for (const char* n : {"a", "b", "c", "d", "e", "f", "g"}) made.push_back(&w.create(n));
  // This object is created last, under d, and is not destroyed itself, so it must vanish along
  // with d. The indices 1, 3 and 4 below are b, d and e, which leaves a, c, f and g.
  w.create("under", made[3]);
  for (int i : {1, 3, 4}) made[static_cast<size_t>(i)]->destroy();
  frames(1);
  std::vector<std::string> names;
  for (auto& o : w.objects()) names.push_back(o->name());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c", "f", "g"}));
}

// A destroy hook that puts an object under its own doomed object: a new one,
// or one that would otherwise survive.
class Adopter : public Component {
 public:
  SceneObject* stray = nullptr;  // moved in when set, else a new child is made
  void onDestroy() override {
    if (stray) return stray->setParent(&object());
    // The component is built by hand and attached once its id is set, so that even its create hook
    // is journaled as "late.create". With addComponent that entry would have no name.
    auto h = std::make_unique<Hooked>();
    h->id = "late";
    engine().world.create("late", &object()).attach(std::move(h));
  }
  static void describe(ClassBuilder<Adopter>&) {}
};

TEST_F(ObjectTest, ObjectsPutUnderADoomedParentByItsHooksGoWithIt) {
  registerClass<Adopter>("Adopter");
  for (bool move : {true, false}) {
    SCOPED_TRACE(move ? "moved in" : "created");
    World& w = engine().world;
    SceneObject& doomed = w.create("doomed");
    SceneObject& stray = w.create("stray");
    hooked(stray, "stray");
    // The adopter sits one level below the destroyed object, so the newcomer arrives under an
    // object whose own destroy hook is running at that moment.
    auto& adopter = w.create("inner", &doomed).addComponent<Adopter>();
    if (move) adopter.stray = &stray;
    journal.clear();
    doomed.destroy();
    frames(1);
    // Every survivor's parent is a survivor: none points at a freed object.
    for (auto& o : w.objects()) {
      // A root object has no parent to look for.
      if (!o->parent()) continue;
      EXPECT_NE(std::find_if(w.objects().begin(), w.objects().end(), [&](auto& p) { return p.get() == o->parent(); }),
                w.objects().end())
          << o->name() << " kept a freed parent";
    }
    EXPECT_EQ(w.find("/doomed"), nullptr);
    const char* expected = move ? "stray.destroy" : "late.destroy";
    // Exactly one delivery is wanted: zero would mean the newcomer was freed without its hook, two
    // that it was torn down twice.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), expected), 1) << "its destroy hooks are delivered";
    EXPECT_EQ(w.objects().size(), move ? 0u : 1u) << "only the untouched stray is left";
    // In the "created" round the stray is still alive, so it is removed before the next round
    // counts objects.
    w.clear();
  }
}

// A destroy hook that makes a root object and a child of its own doomed object.
class Maker : public Component {
 public:
  // Static because the clear frees the component before the test can read the result.
  static bool sawAllDoomed;
  void onDestroy() override {
    auto& w = engine().world;
    // Looks at the whole world from the middle of the clear, before this hook adds anything. One
    // object not yet marked as doomed would make it false.
    sawAllDoomed = std::all_of(w.objects().begin(), w.objects().end(), [](auto& o) { return o->pendingDestroy(); });
    auto h = std::make_unique<Hooked>();
    h->id = "made";
    w.create("made").attach(std::move(h));
    auto l = std::make_unique<Hooked>();
    l->id = "late";
    w.create("late", &object()).attach(std::move(l));
  }
  static void describe(ClassBuilder<Maker>&) {}
};
bool Maker::sawAllDoomed = false;

TEST_F(ObjectTest, AClearTakesEveryObjectAndKeepsWhatItsHooksMakeAtTheRoot) {
  registerClass<Maker>("Maker");
  World& w = engine().world;
  SceneObject& a = w.create("a");
  hooked(w.create("b", &a), "b");
  w.create("m", &a).addComponent<Maker>();
  hooked(w.create("c"), "c");
  journal.clear();
  Maker::sawAllDoomed = false;
  w.clear();
  EXPECT_TRUE(Maker::sawAllDoomed) << "during a clear every object that was there reads as doomed";
  // Objects go in creation order: a has no hooks, then b, then m, whose destroy hook makes two
  // objects, then c. Both newcomers are created and enabled at once, even "late" under its doomed
  // parent. "late" is taken down after c, behind the objects that were there at the start, while
  // "made" has no doomed parent and does not appear again.
  EXPECT_EQ(journal, (std::vector<std::string>{"b.disable", "b.destroy", "made.create", "made.enable", "late.create",
                                               "late.enable", "c.disable", "c.destroy", "late.disable",
                                               "late.destroy"}));
  ASSERT_EQ(w.objects().size(), 1u);
  SceneObject& made = *w.objects()[0];
  EXPECT_EQ(made.name(), "made");
  EXPECT_FALSE(made.pendingDestroy());
  EXPECT_EQ(w.find("/made"), &made);
  journal.clear();
  frames(1);
  EXPECT_EQ(journal, (std::vector<std::string>{"made.frame"})) << "a survivor of a clear lives on";
  journal.clear();
  w.clear();
  EXPECT_EQ(journal, (std::vector<std::string>{"made.disable", "made.destroy"})) << "and goes with the next clear";
  EXPECT_TRUE(w.objects().empty());
}

// Only a per-frame step, with a sequence or a delayed call when asked: the
// kind of component whose object a clear frees without reading it first.
class Ticker : public Component {
 public:
  int steps = 0;
  void onFrame() override { ++steps; }
  void ping() {}
  // The wait is far longer than any test runs, so the sequence never ends by itself. If none is
  // running afterwards, the teardown must have stopped it.
  Sequence idle() {
    for (;;) co_await waitGameSeconds(1e9);
  }
  // The delayed call names its target as text, so ping has to be declared as an op here for
  // invoke("ping", ...) to reach it.
  static void describe(ClassBuilder<Ticker>& c) { c.op("ping", &Ticker::ping); }
};

// Its destroy hook turns the steppers of doomed objects off and on again, one
// whose object's hooks have run and one whose have not, and adds one more.
class Reviver : public Component {
 public:
  std::vector<Ticker*> targets;
  SceneObject* addTo = nullptr;
  void onDestroy() override {
    // Turning a stepper off and on can put it back on the frame list after teardown has taken it
    // off. An entry left there would be stepped after its component is freed.
    for (auto* t : targets) {
      t->setEnabled(false);
      t->setEnabled(true);
    }
    if (addTo) addTo->addComponent<Ticker>();
  }
  static void describe(ClassBuilder<Reviver>&) {}
};

TEST_F(ObjectTest, NoFreedComponentStaysListedOrPendingWhateverTheHooksDid) {
  registerClass<Ticker>("ClearTicker");
  registerClass<Reviver>("Reviver");
  for (bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "clear" : "destroy");
    World& w = engine().world;
    SceneObject& root = w.create("root");
    // Creation order matters here: "before" precedes the reviver and "after" follows it, so when
    // the reviver's hook runs, the hooks of the first object are done and those of the second are
    // still to come.
    auto& before = w.create("before", &root).addComponent<Ticker>();
    auto& reviver = w.create("reviver", &root).addComponent<Reviver>();
    hooked(w.create("hooked", &root), "hooked");
    auto& after = w.create("after", &root).addComponent<Ticker>();
    auto& waiting = w.create("waiting", &root).addComponent<Ticker>();
    waiting.invoke("ping", 0.5);
    waiting.start(waiting.idle());
    auto& kept = w.create("survivor").addComponent<Ticker>();
    reviver.targets = {&before, &after};
    // The extra stepper goes onto the object that has already been through its destroy hooks, the
    // case in which a new component is easiest to miss.
    reviver.addTo = &before.object();
    journal.clear();
    if (clear) {
      w.clear();
    } else {
      root.destroy();
      frames(1);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"hooked.disable", "hooked.destroy"}));
    EXPECT_EQ(engine().delayed.size(), 0u) << "no delayed call of a freed component is pending";
    EXPECT_EQ(engine().sequences.running(), 0u) << "no sequence of a freed component runs";
    // A clear takes the survivor as well, leaving no steps listed. A destroy of root leaves just
    // the survivor's own step.
    EXPECT_EQ(engine().frames.size(), clear ? 0u : 1u) << "only the survivor's step is listed";
    frames(30);  // past the freed component's delayed call
    // The survivor was stepped once in the frame that carried out the destroy and 30 times since,
    // which makes 31. After a clear, kept refers to a freed component and must not be read.
    if (!clear) {
      EXPECT_EQ(kept.steps, 31);
    }
    w.clear();
  }
}

struct PoseCase {
  const char* name;
  Vec3 parentPos, parentEuler, parentScale, localPos;
  Vec3 expectWorld;
};

class TransformTable : public ObjectTest, public ::testing::WithParamInterface<PoseCase> {};

// The expected values apply the parent's scale first, then its rotation, then its position. For
// "yawScaled" the local (1, 0, 0) doubles to (2, 0, 0), a yaw of -90 turns it to (0, 0, 2), and
// the parent's offset gives (5, 0, 2).
TEST_P(TransformTable, WorldPositionComposesParentPose) {
  const PoseCase& c = GetParam();
  World& w = engine().world;
  SceneObject& p = w.create("p");
  p.setLocalPosition(c.parentPos);
  p.setLocalEulerAngles(c.parentEuler);
  p.setLocalScale(c.parentScale);
  SceneObject& ch = w.create("c", &p);
  ch.setLocalPosition(c.localPos);
  Vec3 got = ch.position();
  EXPECT_NEAR(got.x, c.expectWorld.x, 1e-4);
  EXPECT_NEAR(got.y, c.expectWorld.y, 1e-4);
  EXPECT_NEAR(got.z, c.expectWorld.z, 1e-4);
  // Setting the world position back gives the same local one.
  ch.setPosition(got);
  EXPECT_NEAR((ch.localPosition() - c.localPos).magnitude(), 0, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Poses, TransformTable, ::testing::Values(
    PoseCase{"offset", {1, 2, 3}, {0, 0, 0}, {1, 1, 1}, {1, 0, 0}, {2, 2, 3}},
    PoseCase{"yaw90", {0, 0, 0}, {0, 90, 0}, {1, 1, 1}, {0, 0, 1}, {1, 0, 0}},
    PoseCase{"scaled", {0, 0, 0}, {0, 0, 0}, {2, 3, 4}, {1, 1, 1}, {2, 3, 4}},
    PoseCase{"yawScaled", {5, 0, 0}, {0, -90, 0}, {2, 2, 2}, {1, 0, 0}, {5, 0, 2}}),
    [](const auto& i) { return std::string(i.param.name); });

// A late pose: the world pose an object is to take under its parent's pose then.
struct FixedLate : LatePose {
  Pose p;
  // Mutable because pose() is const. The count shows whether the pose was worked out once or again
  // on a later read.
  mutable int asked = 0;
  Pose pose() const override {
    ++asked;
    return p;
  }
};

// Made due, a late pose is what setPosition and setRotation would have set at
// that moment, however the parent moves before it is read and whatever reads
// or changes the object first; it is worked out once.
TEST_F(ObjectTest, ALatePoseIsWhatSettingThePoseThenWouldHaveGiven) {
  // Each entry is the first thing done to an object whose late pose is due, either a read or a
  // change. A change has to build on the due pose, not on the stale one beneath it.
  const std::vector<std::pair<const char*, void (*)(SceneObject&)>> firsts = {
      {"world position", [](SceneObject& o) { (void)o.position(); }},
      {"local rotation", [](SceneObject& o) { (void)o.localRotation(); }},
      {"a child's world pose", [](SceneObject& o) { (void)o.child(0)->rotation(); }},
      {"a new local position", [](SceneObject& o) { o.setLocalPosition({0, 1, 0}); }},
      {"a new world rotation", [](SceneObject& o) { o.setRotation(Quat::euler({0, 10, 0})); }},
      {"a turn", [](SceneObject& o) { o.turnAboutUp(30); }},
      {"a new parent", [](SceneObject& o) { o.setParent(nullptr); }},
  };
  World& w = engine().world;
  for (auto& [name, first] : firsts) {
    // Objects of earlier rounds stay in the world, so these names repeat. The test works through
    // references and does not look anything up by path.
    SceneObject& parent = w.create("parent");
    parent.setLocalPosition({3, 1, -2});
    parent.setLocalEulerAngles({0, 40, 10});
    parent.setLocalScale({2, 2, 2});
    SceneObject& eager = w.create("eager", &parent);
    SceneObject& late = w.create("late", &parent);
    w.create("hub", &eager);
    w.create("hub", &late);
    (void)eager.child(0)->position();
    (void)late.child(0)->position();
    const Vec3 at{5, 2, 1};
    const Quat turn = Quat::euler({10, 70, 0});
    eager.setPosition(at);
    eager.setRotation(turn);
    auto& source = late.latePose<FixedLate>();
    // The parent's pose is copied now because the parent moves before the late pose is read.
    // Worked out against the later parent, the local pose would differ from the one the eager twin
    // already holds.
    source.p = {at, turn, parent.position(), parent.rotation(), parent.lossyScale()};
    late.poseLater();
    // Marking the pose as due has to advance the version as far as the two setters did, on the
    // object and on its child, even though nothing has been worked out yet.
    EXPECT_EQ(late.poseVersion(), eager.poseVersion()) << name;
    EXPECT_EQ(late.child(0)->poseVersion(), eager.child(0)->poseVersion()) << name;
    parent.setLocalPosition({-1, 0, 4});
    parent.setLocalEulerAngles({0, -20, 0});
    first(eager);
    first(late);
    EXPECT_TRUE(late.localPosition() == eager.localPosition()) << name;
    EXPECT_TRUE(late.localRotation() == eager.localRotation()) << name;
    EXPECT_TRUE(late.position() == eager.position()) << name;
    EXPECT_TRUE(late.child(0)->rotation() == eager.child(0)->rotation()) << name;
    // One request covers the first access and all the comparisons above, including the rounds
    // where the first access overwrites part of the pose.
    EXPECT_EQ(source.asked, 1) << name;
  }
}

TEST_F(ObjectTest, EulerAnglesRoundTripAndTurnAboutOwnUp) {
  World& w = engine().world;
  SceneObject& o = w.create("o");
  for (Vec3 e : {Vec3{10, 20, 30}, Vec3{0, 359, 0}, Vec3{45, 0, 270}}) {
    o.setLocalEulerAngles(e);
    Vec3 back = o.localEulerAngles();
    Quat a = Quat::euler(e), b = Quat::euler(back);
    // Different angle triples can describe the same rotation, and so can a quaternion and its
    // negative. The absolute dot product is 1 for equal rotations in both cases, so the angles
    // themselves are not compared.
    EXPECT_NEAR(std::fabs(dot(a, b)), 1.0, 1e-5) << e.x << "," << e.y << "," << e.z;
    EXPECT_GE(back.x, 0);
    EXPECT_LT(back.y, 360);
  }
  // Turning about the own up axis of a tilted object keeps the tilt.
  o.setLocalEulerAngles({0, 0, 30});
  Vec3 up = o.rotation().up();
  o.turnAboutUp(90);
  Vec3 up2 = o.rotation().up();
  EXPECT_NEAR((up - up2).magnitude(), 0, 1e-5);
}

TEST_F(ObjectTest, ReparentingKeepsWorldPoseUnlessAskedNot) {
  World& w = engine().world;
  SceneObject& a = w.create("a");
  a.setLocalPosition({10, 0, 0});
  SceneObject& m = w.create("m");
  m.setLocalPosition({1, 1, 1});
  m.setParent(&a);
  EXPECT_NEAR((m.position() - Vec3{1, 1, 1}).magnitude(), 0, 1e-5);
  // Leaving the parent keeps the world pose, so the local position is (1, 1, 1) again. Attaching
  // without keeping the pose then reads it relative to a at (10, 0, 0), which gives (11, 1, 1).
  m.setParent(nullptr);
  m.setParent(&a, false);  // the local position (1, 1, 1) now counts from a
  EXPECT_NEAR((m.position() - Vec3{11, 1, 1}).magnitude(), 0, 1e-5);
}

// Per-frame steps of five components a..e created in that order. Each case
// turns some off before the first walk, lets a's first step turn others on or
// off (A: on, a: off), and lists the steps of two walks.
struct StepCase {
  const char* name;
  const char* offBefore;  // disabled, then some enabled again, before the first walk
  const char* onBefore;
  // Applied from left to right, so "bBdD" turns b off and on, then d off and on. Component a must
  // not be in offBefore, or this script would not run in the first walk.
  const char* duringFirst;
  const char* walk1;
  const char* walk2;
};

class Stepper : public Component {
 public:
  static std::string* journal;
  static const char* duringFirst;
  static std::vector<Stepper*>* all;
  char id = '?';
  void onFrame() override {
    *journal += id;
    if (id != 'a' || !duringFirst) return;
    // The lower-case letter gives the index in creation order, 'D' becoming 'd' - 'a' = 3, and the
    // case of the letter gives the new state.
    for (const char* t = duringFirst; *t; ++t) (*all)[static_cast<size_t>(std::tolower(*t) - 'a')]->setEnabled(std::isupper(*t));
    // Cleared after one use, so the second walk shows the settled state. It also leaves the
    // pointer null for the warm-up frame of the next case.
    duringFirst = nullptr;
  }
  static void describe(ClassBuilder<Stepper>&) {}
};
std::string* Stepper::journal = nullptr;
const char* Stepper::duringFirst = nullptr;
std::vector<Stepper*>* Stepper::all = nullptr;

class FrameStepTable : public ObjectTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(FrameStepTable, StepsRunInCreationOrderWhateverWasTurnedOffAndOnAndWhen) {
  const StepCase& c = GetParam();
  registerClass<Stepper>("Stepper");
  std::string walked;
  std::vector<Stepper*> all;
  Stepper::journal = &walked;
  Stepper::all = &all;
  for (char id = 'a'; id <= 'e'; ++id) {
    all.push_back(&engine().world.create(std::string(1, id)).addComponent<Stepper>());
    all.back()->id = id;
  }
  frames(1);  // every one listed and walked once
  for (const char* t = c.offBefore; *t; ++t) all[static_cast<size_t>(*t - 'a')]->setEnabled(false);
  for (const char* t = c.onBefore; *t; ++t) all[static_cast<size_t>(*t - 'a')]->setEnabled(true);
  walked.clear();
  Stepper::duringFirst = c.duringFirst;
  frames(1);
  EXPECT_EQ(walked, c.walk1);
  walked.clear();
  frames(1);
  EXPECT_EQ(walked, c.walk2);
}

// A component turned on during a walk first steps in the next one, and one turned off loses its
// turn at once, even if it is turned on again. In "onThenOffDuringTheWalk" D, C and B go on, then
// d and c go off: the first walk is "a" alone, the second "ab".
INSTANTIATE_TEST_SUITE_P(Toggles, FrameStepTable, ::testing::Values(
    StepCase{"offAndOnAgain", "bd", "db", "", "abcde", "abcde"},
    StepCase{"offOnOffBeforeAWalk", "bcd", "c", "", "ace", "ace"},
    StepCase{"offDuringTheWalkIsSkippedAtOnce", "", "", "dc", "abe", "abe"},
    StepCase{"onDuringTheWalkWaitsForTheNextWalk", "ce", "", "EC", "abd", "abcde"},
    StepCase{"onThenOffDuringTheWalk", "bcde", "", "DCBdc", "a", "ab"},
    StepCase{"offThenOnDuringTheWalk", "", "", "bBdD", "ace", "abcde"},
    StepCase{"aTurnsItselfOff", "", "", "a", "abcde", "bcde"},
    StepCase{"mostOfTheNewlyListedOffAgain", "bcde", "", "EDCBaAedcb", "a", "a"}),
    [](const auto& i) { return std::string(i.param.name); });

// Moving children away, last or first, keeps the order of those that stay and of those that arrive.
TEST_F(ObjectTest, ReparentingKeepsTheOrderOfSiblings) {
  World& w = engine().world;
  SceneObject& a = w.create("a");
  SceneObject& b = w.create("b");
  for (const char* n : {"1", "2", "3", "4", "5"}) w.create(n, &a);
  // Indices count the children left at that moment. Taking index 4 moves "5", index 0 then moves
  // "1", and with 2, 3 and 4 remaining, index 1 is "3". That leaves "24" and gives "513" in order
  // of arrival.
  a.child(4)->setParent(&b);
  a.child(0)->setParent(&b);
  a.child(1)->setParent(&b);
  auto names = [](const SceneObject& o) {
    std::string s;
    for (auto* c : o.children()) s += c->name();
    return s;
  };
  EXPECT_EQ(names(a), "24");
  EXPECT_EQ(names(b), "513");
  EXPECT_EQ(w.find("/b/3"), b.child(2));
}

TEST_F(ObjectTest, ObjectsKeptAcrossLoadsSurviveSceneReplacement) {
  ASSERT_TRUE(engine().director.loadNow(0));
  SceneObject& keeper = engine().world.create("Keeper");
  // Without this mark the second load would take the object away with the rest of the first scene.
  keeper.keepAcrossLoads();
  ASSERT_TRUE(engine().director.loadNow(1));
  EXPECT_EQ(engine().world.find("/Keeper"), &keeper);
  EXPECT_EQ(engine().director.activeSceneName(), "mainmenu");
}

TEST_F(ObjectTest, ListAccessorLogsClassFieldAndIndexAndSkips) {
  List<int> l{1, 2, 3};
  // The two names supply the "gameplay.levels" part of the error line. An index outside the list,
  // negative ones included, yields null and a trace line instead of stopping the program.
  l.setNames("gameplay", "levels");
  EXPECT_EQ(*l.at(2), 3);
  EXPECT_EQ(l.at(3), nullptr);
  EXPECT_EQ(l.at(-1), nullptr);
  EXPECT_TRUE(traced("error gameplay.levels[3]: index outside the array of 3"));
  EXPECT_TRUE(traced("error gameplay.levels[-1]: index outside the array of 3"));
}

}  // namespace
