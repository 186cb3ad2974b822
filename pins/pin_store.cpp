#include "pins/pin_store.h"

#include <algorithm>
#include <new>

namespace {

// Whether a file other than `index` holds any form of the pin (as it was, or as it is now).
bool IsAlsoHeldElsewhere(const PinFolderModel& m, size_t index, uint64_t pin_id) {
  for (const auto& slot : m.files)
    if (slot.first != index && slot.second && slot.second->pin_id == pin_id) return true;
  return false;
}

// Whether replacing file `index` now could lose a pin: an unread file, or the only copy of a
// pin (in any form: one that moved still needs its old file until the new one is in place)
// that a list index from `first_pending` on has yet to get.
bool MustKeepBeforeReplacing(const PinFolderModel& m, size_t index, const std::vector<PinToSave>& pins,
                             size_t first_pending) {
  auto at = m.files.find(index);
  if (at == m.files.end()) return false;
  if (m.unread.count(index) != 0) return true;
  if (!at->second) return false;
  const uint64_t pin_id = at->second->pin_id;
  for (size_t j = first_pending; j < pins.size(); ++j)
    if (pins[j].pixels != nullptr && pins[j].identity.pin_id == pin_id) return !IsAlsoHeldElsewhere(m, index, pin_id);
  return false;
}

// The first index after `index` whose file is absent or may be replaced: every index between
// holds a file, so bytes kept aside there never stand beyond a gap, whenever an end comes.
size_t FreeIndexAfter(const PinFolderModel& m, const std::vector<PinToSave>& pins, size_t index) {
  size_t slot = index + 1;
  while (m.files.count(slot) != 0 && MustKeepBeforeReplacing(m, slot, pins, index)) ++slot;
  return slot;
}

}  // namespace

std::vector<PinSaveStep> PlanPinSave(const PinFolderModel& disk, const std::vector<PinToSave>& pins) {
  PinFolderModel m = disk;
  std::vector<PinSaveStep> steps;
  // Before file `index` is replaced at list index `index`: the pin there is replaced by its own
  // new form in one step, every later one must keep a copy.
  auto keep_aside = [&](size_t index) {
    if (!MustKeepBeforeReplacing(m, index, pins, index + 1)) return;
    size_t slot = FreeIndexAfter(m, pins, index);
    steps.push_back({PinSaveStepKind::kLink, slot, index});
    m.files[slot] = m.files[index];
    if (m.unread.erase(index) != 0) m.unread.insert(slot);
  };
  for (size_t i = 0; i < pins.size(); ++i) {
    const PinToSave& pin = pins[i];
    auto at = m.files.find(i);
    if (pin.pixels == nullptr) {
      // An unwritable pin leaves a gap, as a full rewrite would.
      if (at != m.files.end()) {
        keep_aside(i);
        steps.push_back({PinSaveStepKind::kRemove, i, 0});
        m.files.erase(i);
      }
      continue;
    }
    if (at != m.files.end() && at->second == pin.identity) continue;
    keep_aside(i);
    auto holder = std::find_if(m.files.begin(), m.files.end(),
                               [&](const auto& slot) { return slot.first != i && slot.second == pin.identity; });
    if (holder != m.files.end()) {
      steps.push_back({PinSaveStepKind::kLink, i, holder->first});
    } else {
      steps.push_back({PinSaveStepKind::kWrite, i, i});
    }
    m.files[i] = pin.identity;
  }
  // Past the list, only files after the last unread one go: nothing may open a gap before it.
  size_t first_removable = m.unread.empty() ? pins.size() : std::max(pins.size(), *m.unread.rbegin() + 1);
  for (const auto& slot : m.files)
    if (slot.first >= first_removable) steps.push_back({PinSaveStepKind::kRemove, slot.first, 0});
  return steps;
}

bool WritePinFile(PinFolder& folder, size_t index, const PinHeaderBytes& header, const uint8_t* pixels, size_t n) {
  const std::string temp = PinTempFileName(index);
  // A temporary left by an end between a link and its move is a second name of another pin's
  // file: it is never opened for writing, only its name removed.
  folder.Remove(temp);
  if (folder.CreateNew(temp, header, pixels, n) && folder.MoveReplace(temp, PinFileName(index))) return true;
  folder.Remove(temp);
  return false;
}

bool LinkPinFile(PinFolder& folder, size_t from, size_t to) {
  const std::string temp = PinTempFileName(to);
  folder.Remove(temp);
  if (folder.Link(PinFileName(from), temp) && folder.MoveReplace(temp, PinFileName(to))) return true;
  folder.Remove(temp);
  return false;
}

namespace {

void RemoveTemporaries(PinFolder& folder) {
  for (const std::string& name : folder.List())
    if (IsPinTempFileName(name)) folder.Remove(name);
}

void MatchModelToFolder(PinFolder& folder, PinFolderModel& model) {
  PinFolderModel present;
  for (const std::string& name : folder.List()) {
    std::optional<size_t> index = PinFileIndexFromName(name);
    if (!index) continue;
    auto k = model.files.find(*index);
    present.files[*index] = k == model.files.end() ? std::nullopt : k->second;
    if (model.unread.count(*index) != 0) present.unread.insert(*index);
  }
  model = std::move(present);
}

bool IsStrayPinName(const std::string& name, size_t count) {
  if (name.size() < 8 || name.compare(0, 4, "pin_") != 0 || name.compare(name.size() - 4, 4, ".bin") != 0)
    return false;
  std::optional<size_t> index = PinFileIndexFromName(name);
  return !index || *index >= count;
}

bool CarryOut(PinFolder& folder, PinFolderModel& model, const std::vector<PinToSave>& pins, const PinSaveStep& step) {
  switch (step.kind) {
    case PinSaveStepKind::kWrite: {
      const PinToSave& pin = pins[step.source];
      if (!WritePinFile(folder, step.index, pin.identity.header, pin.pixels, pin.pixel_bytes)) return false;
      model.files[step.index] = pin.identity;
      model.unread.erase(step.index);
      return true;
    }
    case PinSaveStepKind::kLink: {
      if (!LinkPinFile(folder, step.source, step.index)) return false;
      model.files[step.index] = model.files[step.source];
      if (model.unread.count(step.source) != 0) {
        model.unread.insert(step.index);
      } else {
        model.unread.erase(step.index);
      }
      return true;
    }
    case PinSaveStepKind::kRemove:
      if (!folder.Remove(PinFileName(step.index))) return false;
      model.files.erase(step.index);
      model.unread.erase(step.index);
      return true;
  }
  return false;
}

}  // namespace

bool SavePinSet(PinFolder& folder, PinFolderModel& model, const std::vector<PinToSave>& pins) {
  RemoveTemporaries(folder);
  MatchModelToFolder(folder, model);
  for (const PinSaveStep& step : PlanPinSave(model, pins)) {
    if (CarryOut(folder, model, pins, step)) continue;
    // The old bytes stay where the step failed; later steps were planned on its success.
    auto at = model.files.find(step.index);
    if (at != model.files.end() && model.unread.count(step.index) == 0) at->second = std::nullopt;
    RemoveTemporaries(folder);
    return false;
  }
  bool complete = true;
  if (model.unread.empty()) {
    for (const std::string& name : folder.List()) {
      if (!IsStrayPinName(name, pins.size())) continue;
      if (!folder.Remove(name)) {
        complete = false;
        continue;
      }
      if (std::optional<size_t> index = PinFileIndexFromName(name)) model.files.erase(*index);
    }
  }
  RemoveTemporaries(folder);
  return complete;
}

namespace {

void MarkUnread(PinFolderModel& model, size_t index) {
  model.files[index] = std::nullopt;
  model.unread.insert(index);
}

}  // namespace

void LoadPinFiles(PinFolder& folder, PinFolderModel& model,
                  const std::function<RestoredPinOutcome(RestoredPinFile&)>& take) {
  model = PinFolderModel{};
  RemoveTemporaries(folder);
  for (size_t i = 0; i < kPinFilesRestored; ++i) {
    PinFileOpening opening = folder.Open(i);
    if (!opening.reader) {
      if (opening.missing) return;
      MarkUnread(model, i);
      continue;
    }
    PinFileReader& file = *opening.reader;
    uint8_t prefix[kPinHeaderSize];
    size_t got = file.Read(prefix, sizeof prefix);
    ParsedPinHeader parsed = ParsePinHeader(prefix, got, file.Size());
    if (parsed.problem == PinFileProblem::kLaterVersion) {
      MarkUnread(model, i);
      continue;
    }
    model.files[i] = std::nullopt;
    if (parsed.problem != PinFileProblem::kNone) continue;
    RestoredPinFile restored;
    restored.index = i;
    restored.header = parsed.header;
    std::copy(prefix, prefix + got, restored.raw_header.begin());
    size_t bytes = PinPixelBytes(parsed.header.width, parsed.header.height);
    try {
      restored.pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
      MarkUnread(model, i);
      continue;
    }
    // The pixels of versions 1 and 2 start inside the prefix that was already read.
    size_t carried = got - std::min(got, parsed.pixel_offset);
    carried = std::min(carried, bytes);
    std::copy(prefix + parsed.pixel_offset, prefix + parsed.pixel_offset + carried, restored.pixels.begin());
    if (file.Read(restored.pixels.data() + carried, bytes - carried) != bytes - carried) continue;
    RestoredPinOutcome outcome;
    try {
      outcome = take(restored);
    } catch (const std::bad_alloc&) {
      outcome.created = false;  // no memory for this pin now: its file waits for a later start
    }
    if (!outcome.created) {
      MarkUnread(model, i);
      continue;
    }
    model.files[i] = outcome.identity;
  }
}
