// The pin file reader on any bytes, alone and as pin_0.bin of a folder being restored.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pins/pin_file_format.h"
#include "pins/pin_geometry.h"
#include "tests/core/pin_folder_model.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PinFileContents read = ReadPinFileBytes(data, size);
  if (read.problem == PinFileProblem::kNone) {
    const PinFileHeader& h = read.header;
    FUZZ_CHECK(h.width >= 1 && h.width <= kPinMaxSide && h.height >= 1 && h.height <= kPinMaxSide);
    FUZZ_CHECK(read.pixels.size() == PinPixelBytes(h.width, h.height));
    FUZZ_CHECK(h.scale >= kPinMinScale && h.scale <= kPinMaxScale);
    FUZZ_CHECK(h.opacity >= kPinMinOpacity);
    FUZZ_CHECK(h.x >= -kPinMaxCoordinate && h.x <= kPinMaxCoordinate);
    FUZZ_CHECK(h.focus_x >= 0 && h.focus_x <= static_cast<int32_t>(h.width));
    FUZZ_CHECK(h.focus_y >= 0 && h.focus_y <= static_cast<int32_t>(h.height));
    // What a restored pin does with its stored values stays defined.
    TileCrop crop = PinTileCrop(Point{h.focus_x, h.focus_y}, static_cast<int32_t>(h.width),
                                static_cast<int32_t>(h.height), PinTileSide(2.0));
    FUZZ_CHECK(crop.left >= 0 && crop.top >= 0);
    ImageSize display = PinDisplaySize(static_cast<int32_t>(h.width), static_cast<int32_t>(h.height), h.scale,
                                       h.tile, 1.0);
    Point centre = CentreOf(Point{h.x, h.y}, display);
    ExpandedPinPosition(Point{h.x, h.y}, std::nullopt, std::nullopt, PinTileSide(1.0), display);
    PinTogglePoint(centre, Point{h.x, h.y}, display);
  }

  SharedStorageFolder folder;
  folder.files[PinFileName(0)] = std::make_shared<std::vector<uint8_t>>(data, data + size);
  PinFolderModel model;
  uint64_t id = 1;
  std::vector<ModelPin> shown = RestoreModelPins(folder, model, id);
  FUZZ_CHECK(shown.size() == (read.problem == PinFileProblem::kNone ? 1u : 0u));
  // Whatever the file was, a save of what was shown keeps a later version's file.
  SavePinSet(folder, model, PinsToSave(shown));
  if (read.problem == PinFileProblem::kLaterVersion) FUZZ_CHECK(folder.Content(PinFileName(0)).size() == size);
  return 0;
}
