/*
 * Carries a selected record's look over to the current tool style, leaving alone whatever the
 * record's kind does not define.
 */
#include "editor/tool_style.h"

#include "editor/size_rules.h"

void LoadStyleFromAnnotation(const AnnotationList& list, int i, ToolStyle& style) {
  if (!IsValidIndex(list, i)) return;
  const Annotation& a = list.records[i];
  const std::optional<ToolId> tool = ToolForAnnotation(a);
  style.tool = tool.value_or(ToolId::None);
  if (!tool) return;

  style.size = a.size;
  // Only the RGB part is taken: alpha 0x80 and a record colour of 0xFF3366CC give 0x803366CC.
  style.colour = (static_cast<uint32_t>(style.alpha) << 24) | (a.colour & 0xFFFFFF);
  if (a.kind == AnnotationKind::Magnifier) style.zoom = ClampZoom(a.zoom);
  if (a.kind == AnnotationKind::Arrow || a.kind == AnnotationKind::Line) style.line_mode = *tool == ToolId::Line;
  if (a.kind == AnnotationKind::Emoji && !a.text.empty()) style.emoji = a.text;
  if (IsTextRecord(a)) {
    if (!a.face.empty()) style.face = a.face;
    // Style 0 is copied only when the record names a face; with neither set, the current text
    // style stays.
    if (a.text_style != 0 || !a.face.empty()) style.text_style = a.text_style;
  }
  switch (*tool) {
    case ToolId::Rectangle: style.rectangle_filled = a.filled != 0; break;
    case ToolId::Ellipse: style.ellipse_filled = a.filled != 0; break;
    case ToolId::Arrow:
    case ToolId::Line: style.dashed = a.dashed != 0; break;
    case ToolId::Marker: style.marker_box = a.kind == AnnotationKind::MarkerBox; break;
    default: break;
  }
}
