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
  engine().clock.setTimeScale(0);
  frames(120);
  EXPECT_EQ(std::count(probe->log.begin(), probe->log.end(), "a@60"), 0);
  EXPECT_EQ(std::count_if(probe->log.begin(), probe->log.end(), [](auto& s) { return s[0] == 'f'; }), 3);
  engine().clock.setTimeScale(1);
  frames(60);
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
  frames(1);
  EXPECT_EQ(engine().sequences.running(), 0u);
}

TEST_F(SequenceTest, HidingTheOwnerEndsItsSequences) {
  probe->start(probe->waits(1, 1));
  obj->setActive(false);
  frames(120);
  EXPECT_EQ(probe->log, std::vector<std::string>{"start"});
}

TEST_F(SequenceTest, DelayedCallsByNameRepeatCancelAndReportUnknownNames) {
  probe->invoke("ping", 0.5);
  probe->invoke("ping", 0.5);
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
  probe->invoke("nothing", 0.1);
  frames(10);
  EXPECT_TRUE(std::any_of(trace.begin(), trace.end(), [](auto& t) {
    return t.find("error") == 0 && t.find("no operation named \"nothing\"") != std::string::npos;
  }));
}

}  // namespace
