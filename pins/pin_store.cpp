/*
 * Turns a list of pins into file steps, carries them out on a folder and reads the files back. The
 * planner works on a copy of the folder model, so each step is chosen against the folder as the
 * earlier steps will leave it. The save narrows the caller's model to files really present, plans
 * from that, and changes the model only as steps succeed or fail.
 */
#include "pins/pin_store.h"

#include <algorithm>

// With files 0=A, 1=B, 2=C and pins B, C the plan is link 0 from 1, link 1 from 2, remove 2. With
// pins B, A over files A, B, index 0 links from 1, but A is then gone from the model, so index 1
// is written from memory.
std::vector<PinSaveStep> PlanPinSave(const PinFolderModel& disk, const std::vector<PinToSave>& pins) {
  PinFolderModel model = disk;
  std::vector<PinSaveStep> steps;
  for (size_t i = 0; i < pins.size(); ++i) {
    const PinToSave& pin = pins[i];
    auto at = model.find(i);
    if (pin.pixels == nullptr) {
      // An unwritable pin leaves a gap, as a full rewrite would.
      if (at != model.end()) {
        steps.push_back({PinSaveStepKind::kRemove, i, 0});
        model.erase(at);
      }
      continue;
    }
    if (at != model.end() && at->second == pin.identity) continue;
    // A slot of unknown identity compares unequal to every pin, so it is never chosen as a link
    // source.
    auto holder = std::find_if(model.begin(), model.end(), [&](const auto& slot) {
      return slot.first != i && slot.second == pin.identity;
    });
    if (holder != model.end()) {
      steps.push_back({PinSaveStepKind::kLink, i, holder->first});
    } else {
      steps.push_back({PinSaveStepKind::kWrite, i, i});
    }
    model[i] = pin.identity;
  }
  for (const auto& slot : model)
    if (slot.first >= pins.size()) steps.push_back({PinSaveStepKind::kRemove, slot.first, 0});
  return steps;
}

namespace {

// Known files that have vanished drop out, so no step relies on them; files the model has not
// heard of enter as unknown and are replaced if a pin needs their index.
PinFolderModel PresentFiles(PinFolder& folder, const PinFolderModel& known) {
  PinFolderModel present;
  for (const std::string& name : folder.List()) {
    std::optional<size_t> index = PinFileIndexFromName(name);
    if (!index) continue;
    auto k = known.find(*index);
    present[*index] = k == known.end() ? std::nullopt : k->second;
  }
  return present;
}

bool IsStrayPinName(const std::string& name, size_t count) {
  if (IsPinTempFileName(name)) return true;
  // Eight is the length of "pin_" plus ".bin"; the check also keeps size() - 4 from wrapping on
  // short names.
  if (name.size() < 8 || name.compare(0, 4, "pin_") != 0 || name.compare(name.size() - 4, 4, ".bin") != 0)
    return false;
  std::optional<size_t> index = PinFileIndexFromName(name);
  return !index || *index >= count;
}

}  // namespace

void SavePinSet(PinFolder& folder, PinFolderModel& model, const std::vector<PinToSave>& pins) {
  model = PresentFiles(folder, model);
  // A file whose replacement failed (another program holding it open) may still be the only
  // copy of a later pin: nothing is removed until every pin is in place.
  bool complete = true;
  for (const PinSaveStep& step : PlanPinSave(model, pins)) {
    bool done = false;
    switch (step.kind) {
      case PinSaveStepKind::kWrite: {
        const PinToSave& pin = pins[step.source];
        done = folder.WriteReplace(step.index, pin.identity.header, pin.pixels, pin.pixel_bytes);
        if (done) model[step.index] = pin.identity;
        break;
      }
      case PinSaveStepKind::kLink: {
        // The identity travels with the bytes: if the source's own step failed, its entry is
        // unknown, the target becomes unknown too, and the next save replaces it.
        std::optional<PinFileIdentity> identity = model[step.source];
        done = folder.LinkReplace(step.source, step.index);
        if (done) model[step.index] = identity;
        break;
      }
      case PinSaveStepKind::kRemove:
        if (!complete) continue;
        if (folder.Remove(PinFileName(step.index))) model.erase(step.index);
        continue;
    }
    if (!done) {
      complete = false;
      if (model.count(step.index) != 0) model[step.index] = std::nullopt;  // old bytes stay, no longer known
    }
  }
  // Listed afresh because the steps changed the folder.
  for (const std::string& name : folder.List()) {
    if (!IsStrayPinName(name, pins.size()) || (!complete && !IsPinTempFileName(name))) continue;
    if (folder.Remove(name))
      if (std::optional<size_t> index = PinFileIndexFromName(name)) model.erase(*index);
  }
}

void LoadPinFiles(PinFolder& folder, const std::function<void(RestoredPinFile&)>& take) {
  for (size_t i = 0; i < kPinFilesRestored; ++i) {
    std::unique_ptr<PinFileReader> file = folder.Open(i);
    if (!file) return;
    uint8_t prefix[kPinHeaderSize];
    size_t got = file->Read(prefix, sizeof prefix);
    ParsedPinHeader parsed = ParsePinHeader(prefix, got, file->Size());
    if (parsed.problem != PinFileProblem::kNone) continue;
    RestoredPinFile restored;
    restored.index = i;
    restored.header = parsed.header;
    std::copy(prefix, prefix + got, restored.raw_header.begin());
    // The pixels of versions 1 and 2 start inside the prefix that was already read.
    size_t bytes = PinPixelBytes(parsed.header.width, parsed.header.height);
    restored.pixels.resize(bytes);
    // The first min gives zero when the pixels start after the prefix; the second stops a tiny
    // picture, 4 bytes for 1 x 1, from taking more than it holds.
    size_t carried = got - std::min(got, parsed.pixel_offset);
    carried = std::min(carried, bytes);
    std::copy(prefix + parsed.pixel_offset, prefix + parsed.pixel_offset + carried, restored.pixels.begin());
    // Reading goes on where the prefix ended; a file that ends early is skipped.
    if (file->Read(restored.pixels.data() + carried, bytes - carried) != bytes - carried) continue;
    take(restored);
  }
}
