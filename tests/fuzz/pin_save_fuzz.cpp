// The pin save plan and its steps against a folder whose links share storage, whose steps
// fail and which goes down between any two steps. The program creates, moves, re-edits and
// closes pins and saves as it does (on create, close and re-edit); now and then it ends and
// starts again, sometimes while another program holds one file. After every start, each pin
// that was saved by the last save that completed, and is still open, is back (in that form or
// a later one), a file that could not be read is back once it can be, and nothing comes back
// that was never a pin. A save that completes leaves exactly what a full rewrite would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "tests/core/pin_folder_model.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// FUZZ_TRACE=1 prints what a run does, to follow a finding.
const bool kTrace = std::getenv("FUZZ_TRACE") != nullptr;
#define TRACE(...) \
  do {                 \
    if (kTrace) std::fprintf(stderr, __VA_ARGS__); \
  } while (0)

using Bytes = std::vector<uint8_t>;

struct World {
  SharedStorageFolder folder;
  PinFolderModel model;
  std::vector<ModelPin> pins;
  uint64_t next_id = 1;
  std::map<uint64_t, std::set<Bytes>> committed;  // pin -> forms a start may show
  std::set<Bytes> ever;                            // every form any pin ever had
  std::set<Bytes> held;                            // files left unread at a start
};

void Restart(World& w, FuzzInput& in);

// Saves as the program does; when the folder went down on the way, the program has ended and
// starts again.
void Save(World& w, FuzzInput& in) {
  for (const ModelPin& p : w.pins) {
    w.ever.insert(p.FileBytes());
    auto forms = w.committed.find(p.id);
    if (forms != w.committed.end()) forms->second.insert(p.FileBytes());  // an incomplete save may leave either
  }
  const uint8_t how = in.Byte() % 4;
  const uint64_t first = w.folder.steps, at = in.Below(24);
  if (how == 1) w.folder.fail = [first, at](uint64_t step) { return step == first + at; };
  if (how == 2) w.folder.steps_until_down = at;
  TRACE("save %zu pins, how %d at %llu:", w.pins.size(), how, static_cast<unsigned long long>(at));
  for (const PinSaveStep& step : PlanPinSave(w.model, PinsToSave(w.pins)))
    TRACE(" %s %zu<-%zu", step.kind == PinSaveStepKind::kWrite ? "write" : step.kind == PinSaveStepKind::kLink ? "link" : "remove",
          step.index, step.source);
  TRACE("\n");
  SavePinSet(w.folder, w.model, PinsToSave(w.pins));
  const bool failed = how == 1 && w.folder.steps > first + at;
  w.folder.fail = nullptr;
  w.folder.steps_until_down = -1;
  if (w.folder.down) {
    Restart(w, in);
    return;
  }
  if (failed || !w.model.unread.empty()) return;
  w.committed.clear();
  std::map<std::string, Bytes> expected;
  for (size_t i = 0; i < w.pins.size(); ++i) {
    w.committed[w.pins[i].id] = {w.pins[i].FileBytes()};
    expected[PinFileName(i)] = w.pins[i].FileBytes();
  }
  FUZZ_CHECK(w.folder.Snapshot() == expected);
}

void Restart(World& w, FuzzInput& in) {
  w.folder.Restart();
  const bool refuse = in.Byte() % 4 == 0 && w.held.empty();
  const size_t refused = in.Below(6);
  if (refuse) w.folder.refused_opens = {refused};
  // Only a file the restore reaches (no missing index before it) is held back.
  bool reached = true;
  for (size_t i = 0; i <= refused; ++i) reached = reached && w.folder.files.count(PinFileName(i)) != 0;
  std::set<Bytes> refused_bytes;
  if (refuse && reached) refused_bytes.insert(w.folder.Content(PinFileName(refused)));
  w.model = PinFolderModel{};
  TRACE("restart%s, folder:", refuse ? " refusing one" : "");
  for (const auto& f : w.folder.files) TRACE(" %s(x%d)", f.first.c_str(), f.second->size() > 20 ? (*f.second)[16] : -1);
  TRACE("\n");
  std::vector<ModelPin> shown = RestoreModelPins(w.folder, w.model, w.next_id);
  w.folder.refused_opens.clear();

  std::multiset<Bytes> seen;
  for (const ModelPin& p : shown) {
    seen.insert(p.FileBytes());
    FUZZ_CHECK(w.ever.count(p.FileBytes()) != 0);  // nothing comes back that was never a pin
  }
  for (const ModelPin& p : w.pins) {
    auto forms = w.committed.find(p.id);
    if (forms == w.committed.end()) continue;  // made after the last completed save
    bool back = false;
    for (const Bytes& form : forms->second) back = back || seen.count(form) != 0 || refused_bytes.count(form) != 0;
    FUZZ_CHECK(back);
  }
  for (const Bytes& form : w.held) FUZZ_CHECK(seen.count(form) != 0);
  w.held = refused_bytes;
  w.pins = shown;
  w.committed.clear();
  for (const ModelPin& p : w.pins) w.committed[p.id] = {p.FileBytes()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  World w;
  for (int op = 0; op < 48 && !in.Done(); ++op) {
    const uint8_t kind = in.Byte() % 6;
    const size_t k = w.pins.empty() ? 0 : in.Below(static_cast<uint32_t>(w.pins.size()));
    switch (kind) {
      case 0:
        if (w.pins.size() < 12) {
          w.pins.push_back(MakeModelPin(w.next_id++, 1 + in.Below(3), 1 + in.Below(3)));
          w.pins.back().pixels[0] = in.Byte();
          Save(w, in);
        }
        break;
      case 1:
        if (!w.pins.empty()) {
          w.pins.erase(w.pins.begin() + static_cast<std::ptrdiff_t>(k));
          Save(w, in);
        }
        break;
      case 2:  // moved or zoomed: kept by the next save
        if (!w.pins.empty()) w.pins[k].header.x += 1 + static_cast<int32_t>(in.Below(50));
        break;
      case 3:  // re-edited: saved at once
        if (!w.pins.empty()) {
          ++w.pins[k].generation;
          w.pins[k].pixels.back() ^= static_cast<uint8_t>(1 + in.Byte() % 255);
          Save(w, in);
        }
        break;
      case 4:
        Save(w, in);  // the shutdown's save
        break;
      default:
        Restart(w, in);
        break;
    }
  }
  Restart(w, in);
  return 0;
}
