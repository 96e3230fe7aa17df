/*
 * Synthesizes sound effects, spoken prompts and songs as float samples from a recipe string, with
 * no recorded audio. render sizes and zeroes the buffer, seeds a noise generator from the recipe,
 * picks the branch that fills the samples, and finally scales the result to a common peak. The
 * branches build on a few small parts: Noise as a source, Resonator and OnePole as filters that
 * carry state from sample to sample, and env for fades. Because of that state, samples have to be
 * produced in ascending order. Levels inside a recipe matter only relative to each other.
 */
#include "packages/sounds/synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace bw::synth {

namespace {

constexpr float kTau = 6.2831853f;

// Xorshift generator with values from -1 to 1. A state of zero would stay zero for good, so a zero
// seed is replaced by 1. The same seed repeats the same sequence.
struct Noise {
  uint32_t s;
  explicit Noise(uint32_t seed) : s(seed ? seed : 1) {}
  float next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s) / 2147483648.0f - 1.0f;
  }
};

// Two-pole resonator (band-pass) at f with bandwidth bw.
struct Resonator {
  float b1 = 0, b2 = 0, a0 = 0, y1 = 0, y2 = 0;
  void set(float f, float bw, float rate) {
    // r is the pole radius: below 1 for a positive bandwidth, so the ringing dies away, and closer
    // to 1 the narrower the band. With bw 90 at a rate of 48000, r is about 0.994 and a0 about
    // 0.006. set leaves y1 and y2 alone, so a running filter can be retuned at each sample, as say
    // does.
    float r = std::exp(-3.14159265f * bw / rate);
    b1 = 2 * r * std::cos(kTau * f / rate);
    b2 = -r * r;
    a0 = 1 - r;
  }
  float run(float x) {
    float y = a0 * x + b1 * y1 + b2 * y2;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// Low-pass that moves y toward the input by the fraction a at each sample. It filters noise, and
// in say it also smooths control values such as amplitude and formant frequencies.
struct OnePole {
  float a = 0, y = 0;
  void cutoff(float f, float rate) { a = 1 - std::exp(-kTau * f / rate); }
  float low(float x) { return y += a * (x - y); }
};

float env(float t, float attack, float release, float total) {
  if (t < attack) return t / attack;
  if (t > total - release) return std::max(0.0f, (total - t) / release);
  return 1;
}

// Frequencies that fit whole cycles into a loop of `len` seconds.
float loopFreq(float f, float len) { return std::max(1.0f, std::round(f * len)) / len; }

// `cycle` shifts the firing, in cycles of the base frequency.
void engine(std::vector<float>& o, int rate, float base, float bright, uint32_t seed, float cycle = 0) {
  float len = static_cast<float>(o.size()) / static_cast<float>(rate);
  // Both the firing and the wobble complete whole cycles in the buffer, so they meet themselves at
  // the loop point. A base of 26.3 over 2 seconds is rounded to 53 cycles, or 26.5 Hz. The
  // harmonics below are integer multiples and fit as well.
  float f0 = loopFreq(base, len), wob = loopFreq(3, len);
  Noise n(seed);
  OnePole lp;
  lp.cutoff(900 * bright, static_cast<float>(rate));
  for (size_t i = 0; i < o.size(); ++i) {
    float t = static_cast<float>(i) / static_cast<float>(rate);
    float ph = kTau * (f0 * t + cycle), v = 0;
    // Ten harmonics falling off as 1/k. bright scales the even ones only, and also the noise
    // cutoff above.
    for (int k = 1; k <= 10; ++k) v += std::sin(ph * static_cast<float>(k)) / static_cast<float>(k) * (k % 2 ? 1.0f : bright);
    // Swings between 0 and 1 twice per base cycle, so the filtered noise comes in puffs locked to
    // the tone.
    float fire = 0.5f + 0.5f * std::sin(ph * 2);
    v = v * (0.8f + 0.2f * std::sin(kTau * wob * t)) + lp.low(n.next()) * fire * 1.5f;
    o[i] = 0.35f * v;
  }
}

void tones(std::vector<float>& o, int rate, std::initializer_list<float> freqs, float noteLen, float decay, bool square) {
  size_t k = 0;
  for (float f : freqs) {
    // Notes start noteLen apart but ring to the end of the buffer and add up, so later notes sound
    // over the tails of earlier ones. A note that would start past the end adds nothing.
    size_t start = static_cast<size_t>(static_cast<float>(k++) * noteLen * static_cast<float>(rate));
    for (size_t i = start; i < o.size(); ++i) {
      float t = static_cast<float>(i - start) / static_cast<float>(rate);
      float s = std::sin(kTau * f * t);
      if (square) s = s > 0 ? 0.6f : -0.6f;
      // The last factor ramps up over 5 ms, which avoids a click at the note's start; the
      // exponential is the decay.
      o[i] += 0.4f * s * std::exp(-t * decay) * std::min(1.0f, t * 200);
    }
  }
}

// A bus's folding door: the latch, a short puff of air, the leaves rolling on
// their runners, then a solid stop with the panels' rattle.
void door(std::vector<float>& o, int rate, Noise& n) {
  const float fr = static_cast<float>(rate), total = static_cast<float>(o.size()) / fr;
  // The leaves roll from 0.08 s to this point, 0.72 s in a one-second sound, and the rest is left
  // for the stop and its rattle.
  const float stop = total * 0.72f;
  Resonator air, latch, body1, body2, body3;
  air.set(2600, 1800, fr);
  latch.set(1900, 120, fr);
  body1.set(95, 12, fr);
  body2.set(210, 20, fr);
  body3.set(460, 35, fr);
  OnePole roll;
  roll.cutoff(260, fr);
  const float rattles[] = {0.035f, 0.07f, 0.12f};
  for (size_t i = 0; i < o.size(); ++i) {
    // One noise value per sample feeds the click, the air, the roll and the hit alike.
    float t = static_cast<float>(i) / fr, w = n.next();
    float click = t < 0.012f ? w * (1 - t / 0.012f) : 0.0f;
    float v = latch.run(click) * 6 + click * 0.6f;
    if (t > 0.03f) v += air.run(w) * 2.2f * std::exp(-(t - 0.03f) * 9) * std::min(1.0f, (t - 0.03f) * 60);
    if (t > 0.08f && t < stop) {
      // Runs from 0 to 1 over the roll, so the half sine below swells from silence and returns to
      // it. The condition above also means stop is past 0.08 here, so the divisor is positive.
      float u = (t - 0.08f) / (stop - 0.08f);
      v += roll.low(w) * 2.4f * std::sin(3.14159265f * u) * (0.75f + 0.25f * std::sin(kTau * 13 * t));
    }
    float hit = 0;
    if (t >= stop) {
      float d = t - stop;
      hit = d < 0.008f ? w : 0.0f;
      // Three 4 ms noise bursts follow the 8 ms impact, each weaker than the one before: a factor
      // of about 0.23 at 35 ms and 0.08 at 120 ms.
      for (float r : rattles)
        if (d >= r && d < r + 0.004f) hit += w * 0.35f * std::exp(-r * 12);
    }
    // The body filters run on silent samples too, which is what lets them ring on after the short
    // hit has ended.
    v += body1.run(hit) * 9 + body2.run(hit) * 6 + body3.run(hit) * 3 + hit * 0.3f;
    o[i] = v;
  }
}

// A town before the drive: wind, the far rumble of traffic, birds, now and then a car going by.
void ambience(std::vector<float>& o, int rate, Noise& n) {
  const float fr = static_cast<float>(rate), total = static_cast<float>(o.size()) / fr;
  OnePole wind, rumble, car;
  wind.cutoff(700, fr);
  rumble.cutoff(120, fr);
  car.cutoff(450, fr);
  const float passAt = total * 0.45f, passLen = 2.2f;
  for (size_t i = 0; i < o.size(); ++i) {
    float t = static_cast<float>(i) / fr;
    float gust = 0.55f + 0.45f * std::sin(kTau * 0.23f * t) * std::sin(kTau * 0.07f * t + 1);
    float v = wind.low(n.next()) * 0.9f * gust + rumble.low(n.next()) * 2.0f;
    float u = (t - passAt) / passLen;
    // The squared half sine brings the car in and out with no audible edge; u covers the 2.2
    // seconds from 45% of the length.
    if (u > 0 && u < 1) v += car.low(n.next()) * 2.2f * std::sin(3.14159265f * u) * std::sin(3.14159265f * u);
    o[i] = v * env(t, 0.6f, 1.2f, total);
  }
  for (int k = 0; k < static_cast<int>(total * 2.5f); ++k) {
    // Each chirp gets a random start and a base pitch between 1600 and 4000 Hz. In a 10 second
    // sound there are 25 of them, starting between 0.5 s and 8.7 s.
    float at = 0.5f + (n.next() * 0.5f + 0.5f) * (total - 1.8f), f0 = 2800 + 1200 * n.next();
    auto start = static_cast<size_t>(at * fr);
    float ph = 0;
    for (size_t i = 0; i < static_cast<size_t>(0.1f * fr) && start + i < o.size(); ++i) {
      float t = static_cast<float>(i) / fr;
      // Phase is summed sample by sample because the frequency changes: it climbs 700 Hz over the
      // 0.1 s chirp. Multiplying the current frequency by t would sweep faster than intended.
      ph += (f0 + 7000 * t) / fr;
      o[start + i] += 0.12f * std::sin(kTau * ph) * std::sin(3.14159265f * t / 0.1f);
    }
  }
}

// Formant voice: a sequence of phonemes, each with three formants and a source.
enum class Src { Voiced, Noise, Silence, Burst };
// A phoneme's length is its share of the summed dur of the phrase, so a longer text is spoken
// faster in the same buffer. name holds two letters and a terminator.
struct Phone {
  char name[3];
  Src src;
  float dur;  // relative
  float f1, f2, f3, e1, e2, e3;  // formants at the start and end (diphthongs glide)
  float amp;
};

const Phone kPhones[] = {
    {"T", Src::Burst, 0.7f, 400, 1800, 4200, 400, 1800, 4200, 0.5f},
    {"ER", Src::Voiced, 1.6f, 490, 1350, 1690, 490, 1350, 1690, 1},
    {"N", Src::Voiced, 0.9f, 250, 1700, 2600, 250, 1700, 2600, 0.45f},
    {"R", Src::Voiced, 0.8f, 310, 1060, 1380, 310, 1060, 1380, 0.7f},
    {"AY", Src::Voiced, 2.2f, 730, 1090, 2440, 300, 2200, 2950, 1},
    {"L", Src::Voiced, 0.8f, 360, 1000, 2400, 360, 1000, 2400, 0.6f},
    {"EH", Src::Voiced, 1.3f, 530, 1840, 2480, 530, 1840, 2480, 1},
    {"F", Src::Noise, 0.9f, 1500, 4000, 6000, 1500, 4000, 6000, 0.25f},
    {"G", Src::Burst, 0.6f, 300, 1500, 2400, 300, 1500, 2400, 0.5f},
    {"OW", Src::Voiced, 2.0f, 570, 840, 2410, 320, 870, 2240, 1},
    {"S", Src::Noise, 1.2f, 4500, 6500, 8000, 4500, 6500, 8000, 0.35f},
    {"EY", Src::Voiced, 2.0f, 530, 1840, 2480, 300, 2250, 2950, 1},
    {"AH", Src::Voiced, 1.3f, 640, 1190, 2390, 640, 1190, 2390, 1},
    {"IY", Src::Voiced, 1.3f, 270, 2290, 3010, 270, 2290, 3010, 1},
    {"UW", Src::Voiced, 1.3f, 300, 870, 2240, 300, 870, 2240, 1},
    {"_", Src::Silence, 0.8f, 500, 1500, 2500, 500, 1500, 2500, 0},
};

// Returns null for an unknown name, and say uses the result unchecked. Names given by wordPhones
// and letterPhone, and the pause "_", therefore have to exist in kPhones.
const Phone* phone(std::string_view n) {
  for (const Phone& p : kPhones)
    if (n == p.name) return &p;
  return nullptr;
}

// The words of the prompts as phonemes; other words are spelt letter by letter.
std::string_view wordPhones(std::string_view w) {
  if (w == "turn") return "T ER N";
  if (w == "right") return "R AY T";
  if (w == "left") return "L EH F T";
  if (w == "go") return "G OW";
  if (w == "straight") return "S T R EY T";
  return {};
}

// Expects lower case, which say ensures. Characters not listed, digits and punctuation included,
// fall back to T, so the result is a valid phoneme name for any input.
const char* letterPhone(char c) {
  switch (c) {
    case 'a': return "AH"; case 'e': return "EH"; case 'i': return "IY"; case 'o': return "OW"; case 'u': return "UW";
    case 's': case 'c': case 'z': case 'x': return "S"; case 'f': case 'v': case 'h': return "F";
    case 'r': return "R"; case 'l': return "L"; case 'n': case 'm': return "N";
    case 'g': case 'k': case 'q': case 'b': case 'p': return "G";
    default: return "T";
  }
}

void say(std::vector<float>& o, int rate, std::string_view text) {
  std::vector<const Phone*> seq;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find(' ', i);
    if (j == std::string_view::npos) j = text.size();
    std::string_view w = text.substr(i, j - i);
    // A pause goes between words but not before the first. Repeated spaces give empty words, which
    // add only another pause.
    if (!seq.empty()) seq.push_back(phone("_"));
    std::string_view ph = wordPhones(w);
    if (!ph.empty()) {
      size_t a = 0;
      while (a < ph.size()) {
        size_t b = ph.find(' ', a);
        if (b == std::string_view::npos) b = ph.size();
        seq.push_back(phone(ph.substr(a, b - a)));
        a = b + 1;
      }
    } else {
      for (char c : w) seq.push_back(phone(letterPhone(static_cast<char>(std::tolower(static_cast<unsigned char>(c))))));
    }
    i = j + 1;
  }
  float total = 0;
  for (auto* p : seq) total += p->dur;
  // Text with no phonemes stops here, before total is used as a divisor and seq[0] is read.
  if (total <= 0) return;
  const float fr = static_cast<float>(rate);
  // Speech fills 88% of the buffer after a 4% lead-in, which leaves about 8% silent at the end.
  float usable = static_cast<float>(o.size()) * 0.88f;
  Resonator r1, r2, r3;
  OnePole tilt, amp, f1s, f2s, f3s;
  tilt.cutoff(1800, fr);
  amp.cutoff(60, fr);
  f1s.cutoff(40, fr);
  f2s.cutoff(40, fr);
  f3s.cutoff(40, fr);
  Noise n(7);
  float phase = 0;
  size_t pos = static_cast<size_t>(static_cast<float>(o.size()) * 0.04f);
  // Starting the smoothers at the first phoneme's formants keeps the voice from gliding up from 0
  // Hz.
  f1s.y = seq[0]->f1;
  f2s.y = seq[0]->f2;
  f3s.y = seq[0]->f3;
  for (size_t k = 0; k < seq.size(); ++k) {
    const Phone& p = *seq[k];
    // "turn left" sums to 7.7 with its pause, so ER with 1.6 gets about 21% of the usable samples.
    // The cast rounds down, which keeps the phrase within its share.
    auto len = static_cast<size_t>(usable * p.dur / total);
    for (size_t s = 0; s < len && pos < o.size(); ++s, ++pos) {
      float u = static_cast<float>(s) / static_cast<float>(len);
      float t = static_cast<float>(pos) / static_cast<float>(o.size());
      // Falling pitch over the phrase, as a prompt is spoken.
      float pitch = 135 - 35 * t;
      // Phase counts cycles and is kept below 1, so pitch can change at each sample without a jump
      // in the waveform.
      phase += pitch / fr;
      if (phase >= 1) phase -= 1;
      // A half-sine pulse for 40% of the cycle, then closed. The pulse averages about 0.25 over a
      // cycle, and subtracting that removes the constant offset.
      float glottal = (phase < 0.4f ? std::sin(3.14159265f * phase / 0.4f) : 0.0f) - 0.25f;
      float src = 0, target = p.amp;
      switch (p.src) {
        case Src::Voiced: src = tilt.low(glottal) * 4 + n.next() * 0.03f; break;
        case Src::Noise: src = n.next(); break;
        case Src::Silence: src = 0; break;
        case Src::Burst:
          // Closure, then a short release of noise.
          target = u < 0.55f ? 0.0f : p.amp * std::exp(-(u - 0.55f) * 12);
          src = n.next();
          break;
      }
      // Smoothing the level hides the steps between phonemes, which would otherwise click.
      float a = amp.low(target);
      // Each formant moves from its start to its end value with u, and the smoother rounds off the
      // jump to the next phoneme. Halfway through AY the first formant's target is 515, between
      // 730 and 300.
      r1.set(f1s.low(p.f1 + (p.e1 - p.f1) * u), 90, fr);
      r2.set(f2s.low(p.f2 + (p.e2 - p.f2) * u), 120, fr);
      r3.set(f3s.low(p.f3 + (p.e3 - p.f3) * u), 180, fr);
      float v = r1.run(src) * 1.0f + r2.run(src) * 0.6f + r3.run(src) * 0.3f;
      o[pos] = v * a * (p.src == Src::Voiced ? 2.2f : 1.4f);
    }
  }
}

void song(std::vector<float>& o, int rate, int number) {
  const float fr = static_cast<float>(rate);
  // Seeding from the number gives a song the same melody on each rendering.
  Noise n(static_cast<uint32_t>(number) * 7919u + 3u);
  static const int progressions[3][4] = {{0, 5, 3, 4}, {0, 3, 4, 4}, {5, 3, 0, 4}};
  static const int major[7] = {0, 2, 4, 5, 7, 9, 11};
  // Song 1 takes the first row, 2 the second, 3 the third, and 4 starts over. Entries are scale
  // degrees counted from 0.
  const int* prog = progressions[(number - 1 + 3) % 3];
  // number % 3 selects 100, 116 or 132 beats per minute, so song 1 runs at 116.
  float bpm = 100.0f + 16.0f * static_cast<float>(number % 3), beat = 60 / bpm;
  // Raises 196 Hz by 0 to 6 semitones. Song 1 goes up 5, to about 261.6 Hz.
  float root = 196.0f * std::pow(2.0f, static_cast<float>((number * 5) % 7) / 12.0f);
  auto note = [&](int degree) {
    // Splits a scale degree into octave and step. Degree 9, from chord 5 plus a melody step of 4,
    // is octave 1 and step 2, which is 16 semitones above the root.
    int oct = degree / 7, d = ((degree % 7) + 7) % 7;
    return root * std::pow(2.0f, static_cast<float>(major[d] + 12 * oct) / 12.0f);
  };
  // Only whole beats are played. Ten seconds of song 1 hold 19 beats, and the remaining 0.17 s
  // stays at the zeros render wrote.
  size_t beats = static_cast<size_t>(static_cast<float>(o.size()) / fr / beat);
  int melody[64];
  for (int& m : melody) m = static_cast<int>((n.next() * 0.5f + 0.5f) * 6);
  for (size_t b = 0; b < beats; ++b) {
    int chord = prog[(b / 4) % 4];
    size_t start = static_cast<size_t>(static_cast<float>(b) * beat * fr);
    size_t end = std::min(o.size(), static_cast<size_t>(static_cast<float>(b + 1) * beat * fr));
    // The chord changes every four beats and the melody repeats after 64. The modulo keeps the
    // lead within four scale steps above the chord, played an octave up.
    float bass = note(chord) * 0.5f, lead = note(chord + melody[b % 64] % 5) * 2;
    for (size_t i = start; i < end; ++i) {
      float t = static_cast<float>(i - start) / fr;
      float v = 0.25f * (std::fmod(bass * t, 1.0f) < 0.5f ? 1.0f : -1.0f) * std::exp(-t * 3);
      // Folds the phase into a triangle wave: 1 at the start of a cycle, -1 halfway through.
      float tri = 2 * std::fabs(2 * std::fmod(lead * t, 1.0f) - 1) - 1;
      v += 0.3f * tri * std::exp(-t * 4) * std::min(1.0f, t * 100);
      // Drum on even beats: a sine that starts at 165 Hz and settles to 55 Hz as the inner
      // exponential fades.
      v += 0.5f * std::sin(kTau * 55 * t * (1 + 2 * std::exp(-t * 30))) * std::exp(-t * 18) * (b % 2 == 0);
      float half = t - beat * 0.5f;
      // A short noise tick on the second half of each beat.
      if (half > 0) v += 0.12f * n.next() * std::exp(-half * 40);
      o[i] = v * 0.8f;
    }
  }
}

}  // namespace

std::string_view spokenText(std::string_view recipe) {
  // rfind with position 0 can match only at the start, so this is a prefix test. "say:turn left"
  // yields "turn left"; other recipes yield an empty view.
  return recipe.rfind("say:", 0) == 0 ? recipe.substr(4) : std::string_view{};
}

bool render(std::string_view r, float seconds, int rate, std::vector<float>& o) {
  // Negative lengths count as zero. An empty buffer returns true before the recipe is looked at,
  // so even an unknown name succeeds there.
  o.assign(static_cast<size_t>(std::max(0.0f, seconds) * static_cast<float>(rate)), 0.0f);
  if (o.empty()) return true;
  const float fr = static_cast<float>(rate), total = seconds;
  // Different recipes get different noise. std::hash values may differ between standard libraries,
  // so the exact samples can too.
  Noise n(static_cast<uint32_t>(std::hash<std::string_view>{}(r)));
  auto each = [&](auto fn) {
    // Overwrites the samples in order, and the callbacks rely on that order because their filters
    // and phases advance once per call.
    for (size_t i = 0; i < o.size(); ++i) o[i] = fn(static_cast<float>(i) / fr);
  };
  if (r == "click") {
    each([&](float t) { return (n.next() * 0.5f + std::sin(kTau * 2200 * t)) * std::exp(-t * 90) * 0.7f; });
  } else if (r == "typewriter") {
    OnePole lp;
    lp.cutoff(3000, fr);
    each([&](float t) { return (lp.low(n.next()) * 1.5f + 0.5f * std::sin(kTau * 180 * t)) * std::exp(-t * 120); });
  } else if (r == "engine-idle") {
    engine(o, rate, 26, 0.5f, 11);
  } else if (r == "engine-rev") {
    // At the idle loop's firing rate, so one playback rate tunes both and the
    // crossfade changes only the tone; a quarter cycle behind it, so the two
    // started together add in power rather than in amplitude.
    engine(o, rate, 26, 0.9f, 12, 0.25f);
  } else if (r == "engine-start") {
    std::vector<float> idle(o.size());
    engine(idle, rate, 26, 0.5f, 13);
    each([&](float t) {
      float crank = t < 0.7f ? std::sin(kTau * 12 * t) * std::sin(kTau * 90 * t) * 0.35f : 0.0f;
      return crank;
    });
    for (size_t i = 0; i < o.size(); ++i) {
      float t = static_cast<float>(i) / fr;
      // The idle fades in over a quarter second from 0.6 s, overlapping the crank that ends at 0.7
      // s, and env fades it out at the end.
      if (t > 0.6f) o[i] += idle[i] * std::min(1.0f, (t - 0.6f) * 4) * env(t, 0.01f, 0.3f, total) * 1.3f;
    }
  } else if (r == "door") {
    door(o, rate, n);
  } else if (r == "ambience") {
    ambience(o, rate, n);
  } else if (r == "bus-horn") {
    // Two reed tones a major third apart, buzzy, with a quick swell and cut-off.
    OnePole body;
    body.cutoff(2400, fr);
    float pa = 0, pb = 0;
    each([&](float t) {
      pa += 349.2f / fr;
      pb += 440.0f / fr;
      float a = pa - std::floor(pa), b = pb - std::floor(pb);
      // Each reed is a pulse that is high for 30% of its cycle; -0.43 for the other 70% brings the
      // average close to zero.
      float reed = (a < 0.3f ? 1.0f : -0.43f) + (b < 0.3f ? 1.0f : -0.43f);
      return body.low(reed) * env(t, 0.03f, 0.08f, total);
    });
  } else if (r == "ship-horn") {
    each([&](float t) {
      float v = 0;
      for (int k = 1; k <= 8; ++k) v += (std::sin(kTau * 98 * static_cast<float>(k) * t) + std::sin(kTau * 147 * static_cast<float>(k) * t)) / static_cast<float>(k);
      return 0.25f * v * env(t, 0.25f, 0.6f, total);
    });
  } else if (r == "chime") {
    tones(o, rate, {1318.5f, 1046.5f, 1318.5f, 1046.5f}, total / 4, 5, false);
  } else if (r == "ticket") {
    tones(o, rate, {2093, 2637}, 0.08f, 9, false);
    for (size_t i = 0; i < std::min(o.size(), static_cast<size_t>(0.02f * fr)); ++i) o[i] += n.next() * 0.5f;
  } else if (r == "fanfare") {
    // Six notes spaced an eighth apart, so the last starts at 5/8 of the length and has the
    // remainder to ring.
    tones(o, rate, {523.3f, 659.3f, 784, 1046.5f, 784, 1046.5f}, total / 8, 3, true);
  } else if (r == "fail") {
    tones(o, rate, {392, 349.2f, 311.1f, 261.6f}, total / 5, 2.5f, true);
  } else if (r == "elephant") {
    Resonator f1, f2;
    f1.set(700, 200, fr);
    f2.set(1800, 300, fr);
    float ph = 0;
    each([&](float t) {
      float u = t / total;
      // Rises from 280 to 700 Hz at about 36% of the call and is back at 280 by 71%, where min
      // holds it. The last term adds a vibrato of 12 Hz either way.
      float pitch = 280 + 420 * std::sin(3.14159265f * std::min(1.0f, u * 1.4f)) + 12 * std::sin(kTau * 7 * t);
      ph += pitch / fr;
      float saw = 2 * (ph - std::floor(ph)) - 1 + n.next() * 0.15f;
      return (f1.run(saw) * 2 + f2.run(saw) * 2 + saw * 0.1f) * env(t, 0.1f, 0.5f, total) * 0.9f;
    });
  } else if (r == "cow") {
    Resonator f1, f2;
    float ph = 0;
    each([&](float t) {
      float u = t / total;
      // The formants are retuned at each sample as u grows, while the pitch falls from 125 to 100
      // Hz.
      f1.set(300 + 350 * u, 90, fr);
      f2.set(800 + 300 * u, 120, fr);
      ph += (125 - 25 * u) / fr;
      float saw = 2 * (ph - std::floor(ph)) - 1;
      return (f1.run(saw) * 2.5f + f2.run(saw) * 1.2f) * env(t, 0.2f, 0.5f, total);
    });
  } else if (r == "lion") {
    OnePole lp;
    lp.cutoff(500, fr);
    each([&](float t) {
      float u = t / total;
      float growl = 0.6f + 0.4f * std::sin(kTau * 28 * t);
      float v = lp.low(n.next()) * 3 * growl + 0.3f * std::sin(kTau * (90 - 30 * u) * t) * growl;
      // The exponent moves the peak of the swell forward, to about 32% of the length.
      return v * std::sin(3.14159265f * std::pow(u, 0.6f)) * 0.9f;
    });
  } else if (r == "rain") {
    // Periodic noise: the buffer is the loop.
    OnePole lp;
    lp.cutoff(2500, fr);
    each([&](float) { return lp.low(n.next()) * 0.4f; });
    // Forty drops per second on average, each a noise burst of up to 200 samples that is cut at
    // the buffer's end.
    for (int d = 0; d < static_cast<int>(total * 40); ++d) {
      auto at = static_cast<size_t>((n.next() * 0.5f + 0.5f) * static_cast<float>(o.size() - 1));
      for (size_t i = 0; i < 200 && at + i < o.size(); ++i) o[at + i] += n.next() * 0.3f * std::exp(-static_cast<float>(i) / 30);
    }
  } else if (r == "wiper") {
    Resonator band;
    band.set(1200, 900, fr);
    // The squared sine gives two strokes per buffer, silent at the start, middle and end, so
    // repeats join quietly.
    each([&](float t) { return band.run(n.next()) * 2 * std::pow(std::fabs(std::sin(3.14159265f * t / total * 2)), 2.0f); });
  } else if (r == "birds") {
    // Chirps: short rising whistles at random moments.
    for (int k = 0; k < static_cast<int>(total * 5); ++k) {
      float at = (n.next() * 0.5f + 0.5f) * (total - 0.3f), f0 = 2500 + 1500 * n.next();
      auto start = static_cast<size_t>(at * fr);
      float ph = 0;
      for (size_t i = 0; i < static_cast<size_t>(0.12f * fr) && start + i < o.size(); ++i) {
        float t = static_cast<float>(i) / fr;
        ph += (f0 + 9000 * t) / fr;
        o[start + i] += 0.3f * std::sin(kTau * ph) * std::sin(3.14159265f * t / 0.12f);
      }
    }
  } else if (r == "reel") {
    // A ratchet that speeds up as the line runs out.
    float next = 0;
    for (float t = 0; t < total; t += 1 / fr) {
      if (t < next) continue;
      auto start = static_cast<size_t>(t * fr);
      for (size_t i = 0; i < static_cast<size_t>(0.006f * fr) && start + i < o.size(); ++i)
        o[start + i] += (n.next() * 0.6f + std::sin(kTau * 3200 * static_cast<float>(i) / fr)) * std::exp(-static_cast<float>(i) / (0.0015f * fr));
      // The gap between clicks shrinks from 60 ms at the start to 15 ms at the end; halfway it is
      // 37.5 ms.
      next = t + 0.06f - 0.045f * (t / total);
    }
  } else if (r.rfind("song:", 0) == 0) {
    // Numbered songs, or named ones (menu music) from the name.
    std::string_view tag = r.substr(5);
    // atoi gives 0 for a tag that does not start with a number, and such a name is hashed to a
    // song from 1 to 97.
    int number = std::atoi(std::string(tag).c_str());
    if (number <= 0) number = 1 + static_cast<int>(std::hash<std::string_view>{}(tag) % 97);
    song(o, rate, number);
  } else if (!spokenText(r).empty()) {
    say(o, rate, spokenText(r));
    // A prompt must carry over the engine: a soft saturation lifts its quieter
    // sounds toward its peaks, as a broadcast voice is compressed.
    float peak = 0;
    // tanh needs the level relative to the peak: a sample at 0.3 of it comes out at about 0.72,
    // while the peak itself stays at 1. Text that produced only silence is left alone.
    for (float v : o) peak = std::max(peak, std::fabs(v));
    if (peak > 0)
      for (float& v : o) v = std::tanh(3 * v / peak) / std::tanh(3.0f);
  } else {
    // An unknown recipe leaves the buffer at its full length, filled with zeros.
    return false;
  }
  // Normalise to a common loudness without clipping.
  float peak = 0;
  for (float v : o) peak = std::max(peak, std::fabs(v));
  // A silent buffer has no peak to scale by and is returned as it is; otherwise the largest sample
  // ends at 0.85.
  if (peak > 0) {
    float g = 0.85f / peak;
    for (float& v : o) v *= g;
  }
  return true;
}

}  // namespace bw::synth
