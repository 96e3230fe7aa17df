/*
 * Steps the engine frame by frame and checks in which frame waits end and delayed calls run, and
 * what cancelling, hiding or destroying their owner does to them. The test components write log
 * lines or frame numbers from inside their coroutines and operations, and the tests compare those
 * records with exact expectations. A coroutine runs up to its first wait as soon as it is started,
 * before the engine steps. Delayed calls find their operation by the name registered in describe.
 * At 60 frames a second, the waiting times convert directly into frame numbers.
 */
#include "tests/testing.h"

namespace {
using namespace bw;

// A component whose routines record what happened when.
class Probe : public Component {
 public:
  std::vector<std::string> log;
  Sequence waits(double a, double b) {
    log.push_back("start");
    co_await waitGameSeconds(a);
    log.push_back("a@" + std::to_string(engine().clock.frame()));
    co_await waitGameSeconds(b);
    log.push_back("b@" + std::to_string(engine().clock.frame()));
  }
  // Logs before it waits, so the first entry belongs to the frame in which the routine is started.
  // Three rounds need three more frames to finish, whatever the time scale is.
  Sequence everyFrame(int n) {
    for (int i = 0; i < n; ++i) {
      log.push_back("f" + std::to_string(engine().clock.frame()));
      co_await waitFrame();
    }
  }
  void ping() { log.push_back("ping@" + std::to_string(engine().clock.frame())); }
  static void describe(ClassBuilder<Probe>& c) { c.op("ping", &Probe::ping); }
};

class SequenceTest : public EngineTest {
 protected:
  // The world owns both the object and the component. The pointers kept here must not be used once
  // the object has been destroyed and a frame has passed.
  void SetUp() override {
    EngineTest::SetUp();
    registerClass<Probe>("Probe");
    obj = &engine().world.create("probe");
    probe = &obj->addComponent<Probe>();
  }
  SceneObject* obj = nullptr;
  Probe* probe = nullptr;
};

TEST_F(SequenceTest, FirstStepRunsAtOnceAndWaitsCountGameFrames) {
  // The second wait counts from the frame in which the first ended, so 150 + 150 gives 300 with no
  // frame lost between them.
  probe->start(probe->waits(2.5, 2.5));
  EXPECT_EQ(probe->log, std::vector<std::string>{"start"});
  frames(300);
  // 2.5 s at 60 fps is exactly 150 frames, both waits.
  EXPECT_EQ(probe->log, (std::vector<std::string>{"start", "a@150", "b@300"}));
  EXPECT_EQ(engine().sequences.running(), 0u);
}

TEST_F(SequenceTest, TimeScaleZeroHoldsWaitsButNotFrameWaits) {
  probe->start(probe->waits(1, 0));
  probe->start(probe->everyFrame(3));
  // Set after the start, so the wait is already pending when game time stops. The frame counter
  // keeps running.
  engine().clock.setTimeScale(0);
  frames(120);
  EXPECT_EQ(std::count(probe->log.begin(), probe->log.end(), "a@60"), 0);
  EXPECT_EQ(std::count_if(probe->log.begin(), probe->log.end(), [](auto& s) { return s[0] == 'f'; }), 3);
  engine().clock.setTimeScale(1);
  frames(60);
  // The 120 held frames count for nothing towards the one-second wait, which still needs its full
  // 60: 120 + 60 = 180.
  EXPECT_NE(std::find(probe->log.begin(), probe->log.end(), "a@180"), probe->log.end());
}

TEST_F(SequenceTest, StopAllAndOwnerDestroyEndSequences) {
  probe->start(probe->waits(1, 1));
  probe->start(probe->waits(1, 1));
  EXPECT_EQ(engine().sequences.runningFor(probe), 2u);
  probe->stopAllSequences();
  EXPECT_EQ(engine().sequences.runningFor(probe), 0u);
  probe->start(probe->waits(1, 1));
  obj->destroy();
  // One frame is enough for the destroyed owner's sequences to be dropped.
  frames(1);
  EXPECT_EQ(engine().sequences.running(), 0u);
}

TEST_F(SequenceTest, HidingTheOwnerEndsItsSequences) {
  probe->start(probe->waits(1, 1));
  obj->setActive(false);
  // Twice the length of the first wait, so a sequence that had survived would have logged by now.
  frames(120);
  EXPECT_EQ(probe->log, std::vector<std::string>{"start"});
}

// Calls of several names and owners: cancelling one name of one owner leaves
// the others' calls, and an owner taking a freed owner's bookkeeping inherits none of its names.
class Caller : public Component {
 public:
  // All callers write into one vector, which shows the order of calls across owners. It must be
  // set before an operation runs, as note uses it unchecked.
  std::vector<std::string>* log = nullptr;
  std::string tag;
  void note(const char* op) { log->push_back(tag + ":" + op); }
  void a() { note("a"); }
  void b() { note("b"); }
  void longer() { note("long"); }
  static void describe(ClassBuilder<Caller>& c) {
    c.op("a", &Caller::a).op("b", &Caller::b).op("a name longer than a short string holds", &Caller::longer);
  }
};

TEST_F(SequenceTest, DelayedCallsOfManyNamesAndOwnersCancelOnlyTheirOwn) {
  registerClass<Caller>("Caller");
  const std::string longName = "a name longer than a short string holds";
  std::vector<std::string> log;
  auto caller = [&](const char* tag) {
    auto& c = engine().world.create(tag).addComponent<Caller>();
    c.log = &log;
    c.tag = tag;
    return &c;
  };
  Caller* x = caller("x");
  Caller* y = caller("y");
  x->invoke("a", 0.2);
  x->invoke("b", 0.1);
  y->invoke("a", 0.1);
  x->invoke(longName, 0.3);
  y->invoke(longName, 0.1);
  // A second pending call of the same name does not replace the first. The cancel below must
  // remove both, the one due at 0.1 and the one due at 0.2.
  x->invoke("a", 0.1);
  x->cancelInvoke("a");
  EXPECT_FALSE(x->isInvoking("a"));
  EXPECT_TRUE(x->isInvoking("b") && x->isInvoking(longName) && y->isInvoking("a") && y->isInvoking(longName));
  // Without a name, the cancel removes all pending calls of this owner and leaves those of x
  // alone.
  y->cancelInvoke();
  EXPECT_FALSE(y->isInvoking("a") || y->isInvoking(longName));
  Caller* z = caller("z");  // takes y's freed bookkeeping
  z->invoke("b", 0.2);
  EXPECT_FALSE(z->isInvoking("a") || z->isInvoking(longName));
  x->invoke("a", 0.2);
  frames(30);
  // At 60 frames a second, x:b is due around frame 6, z:b and x:a around 12, and x:long around 18.
  // Calls due at the same time run in the order they were scheduled, so z comes before x.
  EXPECT_EQ(log, (std::vector<std::string>{"x:b", "z:b", "x:a", "x:long"}));
  EXPECT_EQ(engine().delayed.size(), 0u);
}

TEST_F(SequenceTest, DelayedCallsByNameRepeatCancelAndReportUnknownNames) {
  probe->invoke("ping", 0.5);
  probe->invoke("ping", 0.5);
  // Due at frame 60, so it is still pending when the two calls at frame 30 have run, and the
  // cancel must catch it.
  probe->invoke("ping", 1.0);
  frames(30);
  EXPECT_EQ(probe->log, (std::vector<std::string>{"ping@30", "ping@30"}));
  probe->cancelInvoke("ping");
  frames(60);
  EXPECT_EQ(probe->log.size(), 2u);
  probe->invoke("ping", 0.1);
  probe->invoke("nothing", 0.1);
  probe->cancelInvoke();
  frames(30);
  EXPECT_EQ(probe->log.size(), 2u);
  // An unknown name does not throw. It shows up as a trace line that begins with "error".
  probe->invoke("nothing", 0.1);
  frames(10);
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](auto& t) {
    return t.find("error") == 0 && t.find("no operation named \"nothing\"") != std::string::npos;
  }));
}

}  // namespace

// ---- timing rules: a wait or a delayed call begun during a frame never ends in it ----

// Starts a zero wait, or schedules a zero-second call, from whichever phase of the frame calls it.
class Starter : public Component {
 public:
  // Says which phase is to call begin, which sets it back to None. Without that, onFrame would
  // begin a new wait in each frame.
  enum class From { None, FrameStep, DelayedCall, Sequence } from = From::None;
  bool frameWait = false;
  // Hold frame numbers. For one wait, the entry in resumed minus the entry in started is the
  // number of frames it took.
  std::vector<uint64_t> started, resumed;
  int again = 0;

  void onFrame() override {
    if (from == From::FrameStep) begin();
  }
  void begin() {
    from = From::None;
    started.push_back(engine().clock.frame());
    start(zeroWait());
  }
  Sequence zeroWait() {
    if (frameWait) co_await waitFrame();
    else co_await waitGameSeconds(0);
    resumed.push_back(engine().clock.frame());
  }
  // The leading wait makes begin run while the engine is resuming sequences. Called directly, it
  // would run inside start, between two frames.
  Sequence beginLater() {
    co_await waitFrame();
    begin();
  }
  // Reschedules itself at 0 seconds; a guard ends it should the rule break.
  void loop() {
    resumed.push_back(engine().clock.frame());
    if (++again < 1000) invoke("loop", 0);
  }
  static void describe(ClassBuilder<Starter>& c) { c.op("begin", &Starter::begin).op("loop", &Starter::loop); }
};

// Runs without the engine fixture, so each case registers the classes and resets the engine
// itself.
TEST(SequenceTiming, AWaitStartedInAnyPhaseEndsInALaterFrame) {
  struct Case {
    const char* name;
    Starter::From from;
    bool frameWait;
  };
  const Case cases[] = {
      {"zero seconds from a frame step", Starter::From::FrameStep, false},
      {"one frame from a frame step", Starter::From::FrameStep, true},
      {"zero seconds from a delayed call", Starter::From::DelayedCall, false},
      {"one frame from a delayed call", Starter::From::DelayedCall, true},
      {"zero seconds from a sequence", Starter::From::Sequence, false},
      {"one frame from a sequence", Starter::From::Sequence, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::registerAllClasses();
    registerClass<Starter>("Starter");
    engine().resetProcessState();
    Starter& s = engine().world.create("starter").addComponent<Starter>();
    s.frameWait = c.frameWait;
    // The phase is still None, so this first step starts nothing, and the case begins with the
    // engine already running.
    engine().step(1.0 / 60);
    s.from = c.from;
    if (c.from == Starter::From::DelayedCall) s.invoke("begin", 0);
    if (c.from == Starter::From::Sequence) s.start(s.beginLater());
    // The sequence case takes longest: one frame to reach begin and another to end its wait. The
    // spare frames would reveal a second start.
    for (int i = 0; i < 4; ++i) engine().step(1.0 / 60);
    ASSERT_EQ(s.started.size(), 1u);
    ASSERT_EQ(s.resumed.size(), 1u);
    // Exactly one frame later, for a zero-second wait as well as for a frame wait: begun in frame
    // 2, it ends in frame 3.
    EXPECT_EQ(s.resumed[0], s.started[0] + 1);
    engine().resetProcessState();
  }
}

TEST_F(SequenceTest, ADelayedCallScheduledByADelayedCallRunsInTheNextFrame) {
  registerClass<Starter>("Starter");
  Starter& s = obj->addComponent<Starter>();
  s.invoke("loop", 0);
  frames(5);
  // Once per frame: a call scheduled during the phase waits for the next one.
  EXPECT_EQ(s.resumed, (std::vector<uint64_t>{1, 2, 3, 4, 5}));
  // The fifth run has already scheduled the sixth.
  EXPECT_TRUE(s.isInvoking("loop"));
}

// ---- a sequence awaiting another ----

// Writes into a log when the routine's frame goes, however it ends.
struct Witness {
  std::vector<std::string>* log;
  const char* name;
  ~Witness() { log->push_back(std::string(name) + " gone"); }
};

class Nest : public Component {
 public:
  // Suits tests that keep the component alive. Where the owner may be destroyed, log points to a
  // vector in the test instead, since the witnesses write while the routines are being torn down.
  std::vector<std::string> own;
  std::vector<std::string>* log = &own;  // may outlive the component
  void note(const std::string& s) { log->push_back(s + "@" + std::to_string(engine().clock.frame())); }
  Sequence child(double seconds, bool stopsOwner = false) {
    Witness w{log, "child"};
    note("child starts");
    co_await waitGameSeconds(seconds);
    if (stopsOwner) {
      // Called from inside the routine being stopped, so it cannot end on the spot. Without the
      // wait that follows, it would run on and log "child ends".
      stopAllSequences();
      co_await waitFrame();  // ends here: the runner drops it once it waits
    }
    note("child ends");
  }
  Sequence middle() {
    Witness w{log, "middle"};
    co_await child(0.5);
    note("middle goes on");
    co_await child(0.5);
  }
  Sequence parent() {
    note("parent starts");
    co_await middle();
    note("parent goes on");
    co_await child(0);  // a zero wait still ends in a later frame
    co_await waitGameSeconds(0.5);
    note("parent ends");
  }
  // Its own witness shows the order in which the two routines go when they are stopped together.
  Sequence holdsChild(bool stopsOwner) {
    Witness w{log, "parent"};
    co_await child(1, stopsOwner);
    note("parent goes on");
  }
  static void describe(ClassBuilder<Nest>&) {}
};

class NestedSequenceTest : public SequenceTest {
 protected:
  void SetUp() override {
    SequenceTest::SetUp();
    registerClass<Nest>("Nest");
    nest = &obj->addComponent<Nest>();
  }
  Nest* nest = nullptr;
};

// Half a second is 30 frames. The first child ends at 30 and middle goes on in that same frame;
// the second ends at 60, and so does middle. The zero wait then costs one frame, and 61 + 30 gives
// 91. "child gone" precedes the awaiting routine's next line, so the child's locals are destroyed
// before control returns.
TEST_F(NestedSequenceTest, AnAwaitedSequenceStartsAtOnceAndHandsBackInTheFrameItEnds) {
  nest->start(nest->parent());
  EXPECT_EQ(nest->own, (std::vector<std::string>{"parent starts@0", "child starts@0"}));
  EXPECT_EQ(engine().sequences.runningFor(nest), 1u);  // one routine of its owner, however deep
  frames(120);
  EXPECT_EQ(nest->own, (std::vector<std::string>{"parent starts@0", "child starts@0", "child ends@30", "child gone",
                                                 "middle goes on@30", "child starts@30", "child ends@60",
                                                 "child gone", "middle gone", "parent goes on@60",
                                                 "child starts@60", "child ends@61", "child gone",
                                                 "parent ends@91"}));
  EXPECT_EQ(engine().sequences.running(), 0u);
}

TEST_F(NestedSequenceTest, StoppingTheOwnerEndsTheAwaitedSequenceToo) {
  struct Case {
    const char* name;
    bool childStops;
    bool destroys;
    void (*stop)(Nest&, SceneObject&);
  };
  const Case cases[] = {
      {"stopAllSequences", false, false, [](Nest& n, SceneObject&) { n.stopAllSequences(); }},
      {"the owner's object hidden", false, false, [](Nest&, SceneObject& o) { o.setActive(false); }},
      {"the owner's object destroyed", false, true, [](Nest&, SceneObject& o) { o.destroy(); }},
      {"the awaited one stops its own owner", true, false, [](Nest&, SceneObject&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    SceneObject& o = engine().world.create(c.name);
    Nest& n = o.addComponent<Nest>();
    n.log = &log;
    // The cases share one engine, and each takes 121 frames, so the later ones do not start at
    // frame 0.
    const uint64_t start = engine().clock.frame();
    n.start(n.holdsChild(c.childStops));
    // Stops halfway through the child's one-second wait. The 90 frames after it run well past the
    // end of that wait, so a surviving routine would have logged. In the last case the child
    // reaches its own stop at 60 frames.
    frames(30);
    c.stop(n, o);
    frames(90);
    // Both routines are gone, the awaited one first, and neither went on.
    EXPECT_EQ(log, (std::vector<std::string>{"child starts@" + std::to_string(start), "child gone", "parent gone"}));
    EXPECT_EQ(engine().sequences.running(), 0u);
    // A destroyed object is gone by now: touching it would read freed memory.
    if (!c.destroys) o.destroy();
    frames(1);
  }
}
