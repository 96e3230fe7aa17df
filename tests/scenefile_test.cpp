/*
 * Builds blueprints from short scene texts written inline, then checks either the objects they
 * make or the error lines that come back. The fixture registers a sample component and creates a
 * temporary template folder, since the scenes name both. Most tests then go through its build
 * helper, which wraps the object texts into a whole scene. A failed build gives a null blueprint
 * and error lines, while a good one reaches the world through instantiate. Later tests put damaged
 * templates, links, asset lists and build lists into the same folder before they load them.
 */
#include <filesystem>
#include <fstream>

#include "platform/core/assets.h"
#include "platform/core/director.h"
#include "platform/core/jsonfmt.h"
#include "platform/core/scenefile.h"
#include "tests/testing.h"

namespace {
using namespace bw;

// A small controller with one field of every kind the scene files know.
class Sample : public Component {
 public:
  int count = 0;
  float speed = 0;
  bool flag = false;
  std::string label;
  Vec3 offset{};
  Color tint{};
  // Scene files write references as paths: "/Label" is looked up from the root, and "." means the
  // object that holds the component.
  SceneObject* target = nullptr;
  // Takes the same kind of path as target, but resolves to the UiText on that object. An object
  // without one is an error, even though the path itself exists.
  UiText* caption = nullptr;
  const Material* material = nullptr;
  List<SceneObject*> items;
  List<int> prices;
  // The good scene leaves this one out and still builds, because it is marked optional. Leaving
  // out target, which has no such mark, gives "reference is not set".
  SceneObject* spare = nullptr;
  // One value shared by all Sample components, so a scene that sets it on a single component is
  // refused.
  static int wide;
  // Starts at a value that no binding here passes, so a call that did not happen cannot look like
  // one that did.
  int picked = -1;
  void pick(int i) { picked = i; }
  // The limits attach to the field named just before them: minLength(2) belongs to items, and
  // sameLengthAs ties prices to items. Two items with one price therefore fail on prices, while
  // one item with one price fails on items alone.
  static void describe(ClassBuilder<Sample>& c) {
    c.field("count", &Sample::count).field("speed", &Sample::speed).field("flag", &Sample::flag)
        .field("label", &Sample::label).field("offset", &Sample::offset).field("tint", &Sample::tint)
        .field("target", &Sample::target).field("caption", &Sample::caption).field("material", &Sample::material)
        .field("items", &Sample::items).minLength(2).field("prices", &Sample::prices).sameLengthAs("items")
        .field("spare", &Sample::spare).optional().classWide("wide", &Sample::wide).op("pick", &Sample::pick);
  }
};
int Sample::wide = 7;

class SceneFileTest : public EngineTest {
 protected:
  // The process id in the folder name keeps test processes that run side by side from sharing
  // templates. Sample has to be registered before a build, because scenes and the sign template
  // find it by its type name.
  void SetUp() override {
    EngineTest::SetUp();
    registerClass<Sample>("Sample");
    prefabs = std::filesystem::temp_directory_path() / ("busway-prefabs-" + std::to_string(::getpid()));
    std::filesystem::create_directories(prefabs);
    // A placeholder that is the whole string keeps the JSON type of its argument, so "${height}"
    // reaches count as the number 2. One inside a longer string is spliced in as text, giving
    // "Stop here". The object name "Sign" gives way to the name of the entry that uses the
    // template.
    std::ofstream(prefabs / "sign.json") << R"({"params": {"text": "Stop", "height": 2},
      "object": {"name": "Sign", "position": [0, "${height}", 0],
                 "components": [{"type": "UiText", "text": "${text} here"}],
                 "children": [{"name": "Post", "components": [{"type": "Sample", "count": "${height}",
                   "target": "${self}", "caption": "${self}", "material": "default",
                   "items": [".", "${self}"], "prices": [1, 2]}]}]}})";
  }
  // remove_all deletes links without following them, so the link that points back at this folder
  // causes no endless walk, and targets outside it stay untouched.
  void TearDown() override {
    std::filesystem::remove_all(prefabs);
    EngineTest::TearDown();
  }
  // Takes objects as a comma-separated list without the outer brackets. The name test.json is no
  // file on disk; it is the prefix the error lines carry. Nothing is cleared here, so a test that
  // reuses its errors vector clears it between builds.
  BlueprintPtr build(const std::string& objects, std::vector<std::string>& errors) {
    return buildBlueprintFromText("test.json", R"({"objects": [)" + objects + "]}", engine().assets, errors,
                                  prefabs.string());
  }
  // Doubles as the content folder in the tests that load an asset list or a build list from it.
  std::filesystem::path prefabs;
};

// Also the base text of the error table, whose rows find their fragment by exact match. Changing
// the spacing or order of keys here means changing those rows too.
constexpr const char* kGood = R"(
  {"name": "Label", "components": [{"type": "UiText", "text": "hi"}]},
  {"name": "Ctl", "components": [{"type": "Sample", "count": 3, "speed": 1.5, "flag": true, "label": "x",
     "offset": [1, 2, 3], "tint": "#ff000080", "target": "/Label", "caption": "/Label", "material": "default",
     "items": ["/Label", "."], "prices": [10, 20]}]})";

TEST_F(SceneFileTest, AGoodSceneSetsEveryKindOfField) {
  std::vector<std::string> errors;
  auto bp = build(kGood, errors);
  ASSERT_TRUE(bp) << (errors.empty() ? "" : errors[0]);
  instantiate(*bp);
  auto* s = engine().world.find("/Ctl")->getComponent<Sample>();
  ASSERT_TRUE(s);
  EXPECT_EQ(s->count, 3);
  EXPECT_FLOAT_EQ(s->speed, 1.5f);
  EXPECT_TRUE(s->flag);
  EXPECT_EQ(s->offset, (Vec3{1, 2, 3}));
  // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502, hence the
  // tolerance.
  EXPECT_NEAR(s->tint.a, 0.5f, 0.01f);
  EXPECT_EQ(s->target, engine().world.find("/Label"));
  EXPECT_EQ(s->caption, engine().world.find("/Label")->getComponent<UiText>());
  EXPECT_EQ(s->material->name, "default");
  ASSERT_EQ(s->items.size(), 2u);
  EXPECT_EQ(s->items.get(1), &s->object());
  EXPECT_EQ(s->prices.get(1), 20);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. An empty replacement removes the fragment from the scene.
struct BadCase {
  const char* name;
  const char* from;   // a part of the good scene...
  const char* to;     // ...replaced by this
  const char* error;  // expected part of the error line
};

class ValidatorTable : public SceneFileTest, public ::testing::WithParamInterface<BadCase> {};

// Each row makes one edit to the good scene, so the error it looks for can be traced to that edit.
// The edit touches the first match of the fragment.
TEST_P(ValidatorTable, NamesFileObjectAndFieldAndNeverHalfLoads) {
  std::string text = kGood;
  size_t at = text.find(GetParam().from);
  // Stops a row whose fragment no longer occurs in the good scene. Going on would call replace
  // with npos, which throws.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, std::string(GetParam().from).size(), GetParam().to);
  std::vector<std::string> errors;
  auto bp = build(text, errors);
  EXPECT_FALSE(bp);
  ASSERT_FALSE(errors.empty());
  bool found = false;
  // The wanted text and the file prefix must be in the same line, but that line may stand anywhere
  // in the list, since one edit can break more than one thing.
  for (auto& e : errors) found |= e.find(GetParam().error) != std::string::npos && e.rfind("test.json: ", 0) == 0;
  EXPECT_TRUE(found) << errors[0];
  // Building alone must leave the world empty, so a refused scene has no objects to take back.
  EXPECT_TRUE(engine().world.objects().empty());
}

// Two rows need care. unsetRequired removes the key together with its comma, to keep the JSON well
// formed. badBinding swaps out the UiText of /Label, which caption still points to, so its
// expected error need not come first.
INSTANTIATE_TEST_SUITE_P(Errors, ValidatorTable, ::testing::Values(
    BadCase{"wrongKind", R"("count": 3)", R"("count": "three")", "/Ctl: Sample.count: expected a whole number"},
    BadCase{"unknownField", R"("count": 3)", R"("cuont": 3)", "/Ctl: Sample.cuont: unknown field"},
    BadCase{"missingRef", R"("target": "/Label")", R"("target": "/Nowhere")", "Sample.target: no object \"/Nowhere\""},
    BadCase{"nullRequired", R"("target": "/Label")", R"("target": null)", "Sample.target: reference is empty"},
    BadCase{"unsetRequired", R"("target": "/Label",)", "", "Sample.target: reference is not set"},
    BadCase{"wrongComponent", R"("caption": "/Label")", R"("caption": "/Ctl")", "Sample.caption: object \"/Ctl\" has no UiText"},
    BadCase{"unknownAsset", R"("material": "default")", R"("material": "nope")", "Sample.material: no material \"nope\""},
    BadCase{"classWide", R"("count": 3)", R"("wide": 1)", "Sample.wide: a class-wide value cannot be set"},
    BadCase{"shortList", R"("items": ["/Label", "."], "prices": [10, 20])", R"("items": ["/Label"], "prices": [1])",
            "Sample.items: needs at least 2"},
    BadCase{"lengthMismatch", R"("prices": [10, 20])", R"("prices": [1])", "Sample.prices: has 1 entries but items has 2"},
    BadCase{"badBinding", R"({"type": "UiText", "text": "hi"})", R"({"type": "UiButton", "onClick": [{"call": "nope", "on": "/Ctl"}]})",
            "no component of \"/Ctl\" has an operation \"nope\""}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(SceneFileTest, UnknownComponentsAndAssetFilesOutsideContentAreErrors) {
  std::vector<std::string> errors;
  EXPECT_FALSE(build(R"({"name": "A", "components": [{"type": "Nope"}]})", errors));
  EXPECT_NE(errors.at(0).find("/A: unknown component \"Nope\""), std::string::npos);
  // Asset paths are relative to the content folder. A path may also start inside and still climb
  // out: "sounds/../../x" enters one folder and leaves two.
  EXPECT_FALSE(isContentPath("../secret.wav"));
  EXPECT_FALSE(isContentPath("/etc/passwd"));
  EXPECT_FALSE(isContentPath("sounds/../../x"));
  EXPECT_TRUE(isContentPath("sounds/click.wav"));
}

// North passes arguments and South relies on the defaults, so one build shows that values given to
// one use of a template do not leak into another.
TEST_F(SceneFileTest, TemplatesSubstituteArgumentsAndSelf) {
  std::vector<std::string> errors;
  auto bp = build(R"({"prefab": "sign", "name": "North", "args": {"text": "Go", "height": 5},
                      "position": [1, 5, 1]},
                     {"prefab": "sign", "name": "South"})", errors);
  ASSERT_TRUE(bp) << (errors.empty() ? "" : errors[0]);
  instantiate(*bp);
  SceneObject* north = engine().world.find("/North");
  ASSERT_TRUE(north);
  EXPECT_EQ(north->getComponent<UiText>()->text, "Go here");
  // The template alone would give [0, 5, 0] for a height of 5. The position written on the entry
  // replaces it as a whole.
  EXPECT_EQ(north->position(), (Vec3{1, 5, 1}));
  auto* post = engine().world.find("/North/Post")->getComponent<Sample>();
  EXPECT_EQ(post->count, 5);
  // "${self}" stands on the child Post but means the root of this use of the template, so each
  // sign's post points at its own sign.
  EXPECT_EQ(post->target, north);
  EXPECT_EQ(engine().world.find("/South")->getComponent<UiText>()->text, "Stop here");
  EXPECT_EQ(engine().world.find("/South/Post")->getComponent<Sample>()->target, engine().world.find("/South"));
  // The next check reads the first entry, so lines from the build above must not remain.
  errors.clear();
  EXPECT_FALSE(build(R"({"prefab": "sign", "name": "X", "args": {"colour": 1}})", errors));
  EXPECT_NE(errors.at(0).find("has no parameter \"colour\""), std::string::npos);
}

// Ctl refers to /Btn, which comes later in the list, so references may point forward. One click
// runs both bindings in the list: pick receives 4, and the hidden Panel is switched on.
TEST_F(SceneFileTest, BindingsCallOperationsAndSwitchObjects) {
  std::vector<std::string> errors;
  auto bp = build(R"({"name": "Panel", "active": false},
      {"name": "Ctl", "components": [{"type": "Sample", "target": ".", "caption": "/Btn", "material": "default",
                                      "items": [".", "."], "prices": [1, 1]}]},
      {"name": "Btn", "components": [{"type": "UiText"}, {"type": "UiButton",
          "onClick": [{"call": "pick", "on": "/Ctl", "arg": 4}, {"show": "/Panel"}]}]})", errors);
  ASSERT_TRUE(bp) << (errors.empty() ? "" : errors[0]);
  instantiate(*bp);
  auto* btn = engine().world.find("/Btn")->getComponent<UiButton>();
  EXPECT_EQ(btn->click(), UiButton::Click::Done);
  EXPECT_EQ(engine().world.find("/Ctl")->getComponent<Sample>()->picked, 4);
  EXPECT_TRUE(engine().world.find("/Panel")->activeSelf());
  // Each obstacle is undone before the next is set up, so every result has a single cause. Hiding
  // the object comes last and needs no undoing.
  btn->setEnabled(false);
  EXPECT_EQ(btn->click(), UiButton::Click::Disabled);
  btn->setEnabled(true);
  btn->interactable = false;
  EXPECT_EQ(btn->click(), UiButton::Click::NotInteractable);
  btn->interactable = true;
  engine().world.find("/Btn")->setActive(false);
  EXPECT_EQ(btn->click(), UiButton::Click::NotVisible);
}

// Shapes the validator must name rather than abort on, in templates and in
// plain objects, at every level.
TEST_F(SceneFileTest, AnyShapeAnywhereIsAnErrorNamingFileObjectAndField) {
  // Holds itself through its child: using it as L expands Again, which asks for loop once more.
  // The error is therefore reported at /L/Again and not at /L.
  std::ofstream(prefabs / "loop.json") << R"({"object": {"name": "Loop", "children": [{"prefab": "loop", "name": "Again"}]}})";
  struct Case { const char* objects; const char* error; };
  // An argument may be any JSON value, so a bad one surfaces where it lands: an array as height
  // spoils position on the root, and an object as height also reaches count on Post. The two range
  // rows are valid JSON numbers that do not fit: an int ends at 2147483647 and a float at about
  // 3.4e38.
  const Case cases[] = {
      {R"({"name": 5})", "test.json: /: object needs a plain \"name\""},
      {R"({"name": "A", "children": [1]})", "test.json: /A: an object must be a JSON object"},
      {R"({"name": "A", "children": {"name": "B"}})", "test.json: /A: \"children\" must be an array"},
      {R"({"name": "A", "components": [{"type": 5}]})", "test.json: /A: a component needs a \"type\""},
      {R"({"prefab": 7, "name": "S"})", "test.json: /S: prefab name \"\" is not a plain name"},
      {R"({"prefab": "sign", "name": 5})", "test.json: /?: \"name\" must be a text"},
      {R"({"prefab": "sign", "name": "S", "children": 3})", "test.json: /S: \"children\" must be an array"},
      {R"({"prefab": "sign", "name": "S", "components": {"type": "UiText"}})", "test.json: /S: \"components\" must be an array"},
      {R"({"prefab": "sign", "name": "S", "override": []})", "test.json: /S: override must be an object"},
      {R"({"prefab": "sign", "name": "S", "override": {"UiText": 3}})", "test.json: /S: override: UiText must be an object"},
      {R"({"prefab": "sign", "name": "S", "args": {"height": ["a", "b"]}})", "test.json: /S: unknown or malformed key \"position\""},
      {R"({"prefab": "sign", "name": "S", "args": {"height": {"deep": [[1]]}}})", "test.json: /S/Post: Sample.count: expected a whole number, got an object"},
      {R"({"prefab": "loop", "name": "L"})", "test.json: /L/Again: prefab \"loop\" holds itself"},
      {R"({"name": "B", "components": [{"type": "UiButton", "onClick": [{"call": "pick", "on": 5}]}]})",
       "test.json: /B: UiButton.onClick[0]: on: expected an object path, got 5"},
      {R"({"name": "C", "components": [{"type": "Sample", "count": 3000000000}]})", "test.json: /C: Sample.count: whole number out of range"},
      {R"({"name": "C", "components": [{"type": "Sample", "speed": 1e300}]})", "test.json: /C: Sample.speed: number out of range"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    EXPECT_FALSE(build(c.objects, errors)) << c.objects;
    bool found = false;
    for (auto& e : errors) found |= e.find(c.error) != std::string::npos;
    EXPECT_TRUE(found) << c.objects << "\n" << (errors.empty() ? "no error" : errors[0]);
  }
}

TEST_F(SceneFileTest, ATemplateFileOfAnyShapeIsAnError) {
  // The first five are well-formed JSON whose root is no object. The next four have an object at
  // the root but the wrong kind of value under a key.
  const char* shapes[] = {"[]", "1", "\"x\"", "null", "true", R"({"object": []})", R"({"object": 1})",
                          R"({"params": []})", R"({"params": "x"})", "{", ""};
  for (const char* shape : shapes) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // build reads it. Truncating drops the previous shape.
    std::ofstream(prefabs / "odd.json", std::ios::trunc) << shape;
    std::vector<std::string> errors;
    EXPECT_FALSE(build(R"({"prefab": "odd", "name": "X"})", errors)) << shape;
    ASSERT_FALSE(errors.empty()) << shape;
    // Finding the text at position 0 is a prefix test. The first error must lead from the scene
    // file to the object and then to the template.
    EXPECT_EQ(errors[0].rfind("test.json: /X: prefab \"odd\" (", 0), 0u) << shape << "\n" << errors[0];
  }
}

// Deep nesting costs memory and time in proportion to its depth, and beyond
// the stated limit it is an error, never a crash.
TEST_F(SceneFileTest, NestingIsBoundedAndCheap) {
  // Each level adds two levels of JSON, the object and its children array, and the scene around
  // them adds two more. 60 levels make 122, under the limit of 128, while 70 make 142.
  auto nest = [](int levels) {
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
      open += R"({"name": "N", "children": [)";
      close += "]}";
    }
    return open + close;
  };
  std::vector<std::string> errors;
  auto bp = build(nest(60), errors);  // within both limits
  EXPECT_TRUE(bp) << (errors.empty() ? "" : errors[0]);
  for (int levels : {70, 6000}) {
    errors.clear();
    EXPECT_FALSE(build(nest(levels), errors)) << levels;
    ASSERT_FALSE(errors.empty()) << levels;
    EXPECT_NE(errors[0].find("test.json: nests deeper than 128 levels"), std::string::npos) << errors[0];
  }
  errors.clear();
  // The depth sits inside a single field value, so a limit that counted scene objects alone would
  // miss it.
  std::string deepValue = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_FALSE(build(R"({"name": "A", "components": [{"type": "Sample", "count": )" + deepValue + "}]}", errors));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("nests deeper than"), std::string::npos) << errors[0];
  // The layout check of `busway validate` reads the same files.
  std::string why;
  // On failure the formatter returns an empty text and puts the reason into why.
  EXPECT_EQ(formatJson(deepValue, why), "");
  EXPECT_NE(why.find("nests deeper than"), std::string::npos) << why;
}

TEST_F(SceneFileTest, FilesAreReadOnlyInsideTheirFolder) {
  namespace fs = std::filesystem;
  // This path begins with the full text of the template folder's path. Comparing the two as plain
  // strings would count it as inside, so the check has to respect folder boundaries.
  const fs::path outside = prefabs.string() + "-outside";
  fs::create_directories(outside);
  std::ofstream(outside / "far.json") << R"({"object": {"name": "Far"}})";
  std::ofstream(prefabs / "near.json") << R"({"object": {"name": "Near"}})";
  // The four links cover a folder that leads back inside, a file outside, a file inside, and a
  // target that does not exist.
  fs::create_directory_symlink(prefabs, prefabs / "sub");
  fs::create_symlink(outside / "far.json", prefabs / "far.json");
  fs::create_symlink(prefabs / "near.json", prefabs / "alias.json");
  fs::create_symlink(prefabs / "missing.json", prefabs / "dangling.json");
  struct Case { const char* prefab; const char* error; };
  // A null error marks the link that must work: being a link is allowed, and what counts is where
  // it ends.
  const Case cases[] = {{"alias", nullptr}, {"far", "leads out of"}, {"dangling", "not found"}};
  for (const Case& c : cases) {
    std::vector<std::string> errors;
    auto bp = build(std::string(R"({"prefab": ")") + c.prefab + R"(", "name": "P"})", errors);
    EXPECT_EQ(static_cast<bool>(bp), c.error == nullptr) << c.prefab;
    if (c.error) {
      ASSERT_FALSE(errors.empty()) << c.prefab;
      EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
    }
  }
  std::string text, error;
  EXPECT_TRUE(readContentFile((prefabs / "sub" / "near.json").string(), prefabs.string(), text, error)) << error;
  EXPECT_FALSE(readContentFile((prefabs / "sub" / "far.json").string(), prefabs.string(), text, error));
  EXPECT_NE(error.find("leads out of"), std::string::npos) << error;
  // Leaves the folder by ".." with no link involved. The file does exist there, so its absence
  // cannot explain the refusal.
  EXPECT_FALSE(readContentFile((prefabs / ".." / fs::path(outside).filename() / "far.json").string(), prefabs.string(), text, error));
  // An asset file reached through a link out of the content folder.
  std::ofstream(outside / "far.wav") << "RIFF";
  std::ofstream(prefabs / "near.wav") << "RIFF";
  fs::create_symlink(outside / "far.wav", prefabs / "link.wav");
  // The four bytes "RIFF" are no complete sound, yet the two inside paths must load, so this step
  // depends on where the file lies and not on its audio data.
  for (const char* file : {"near.wav", "sub/near.wav", "link.wav"}) {
    std::ofstream(prefabs / "assets.json", std::ios::trunc) << R"({"sounds": {"s": {"file": ")" << file << R"("}}})";
    AssetLibrary assets;
    std::vector<std::string> errors;
    const bool out = std::string(file) == "link.wav";
    EXPECT_EQ(assets.load(prefabs.string(), errors), !out) << file;
    if (out) {
      ASSERT_FALSE(errors.empty());
      EXPECT_NE(errors[0].find("sound \"s\": file \"link.wav\" leads out of content/"), std::string::npos) << errors[0];
    }
  }
  // TearDown removes the template folder alone, so its neighbour has to go here.
  fs::remove_all(outside);
}

TEST_F(SceneFileTest, ABuildListMustNameAtLeastOnePlainScene) {
  namespace fs = std::filesystem;
  struct Case { const char* list; const char* error; };
  const Case cases[] = {{R"({"scenes": []})", "\"scenes\" is empty"},
                        {R"({"scenes": ["../../etc/passwd"]})", "is not a plain scene name"},
                        {R"({"scenes": [""]})", "is not a plain scene name"},
                        {R"({"scenes": "splash"})", "scenes.json: "},
                        {R"([])", "scenes.json: "}};
  for (const Case& c : cases) {
    std::ofstream(prefabs / "scenes.json", std::ios::trunc) << c.list;
    // A director of its own reads the list from the temporary folder, leaving the engine's scene
    // list as it was.
    SceneDirector director;
    std::vector<std::string> errors;
    EXPECT_FALSE(director.init(prefabs.string(), errors)) << c.list;
    bool found = false;
    for (auto& e : errors) found |= e.find(c.error) != std::string::npos;
    EXPECT_TRUE(found) << c.list << "\n" << (errors.empty() ? "no error" : errors[0]);
  }
}

// The names come from the director's list, so a scene added there is checked without a change
// here.
TEST_F(SceneFileTest, EveryContentSceneValidates) {
  for (int i = 0; i < static_cast<int>(engine().director.scenes().size()); ++i) {
    std::vector<std::string> errors;
    EXPECT_TRUE(buildBlueprint(engine().director.fileOf(i), engine().assets, errors))
        << (errors.empty() ? "" : errors[0]);
  }
}

}  // namespace
