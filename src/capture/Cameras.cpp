/*
 * Asks GStreamer's device monitor for video sources and turns those with a device path into a
 * name, a path and readable modes. The modes are condensed from the device's capabilities, where a
 * size or rate may be a single value or a range. ListCameras sorts its result, and that order
 * gives a camera its index, so the listing and a lookup by choice agree as long as both work from
 * its order.
 */
#include "Cameras.h"

#include <gst/gst.h>

#include <algorithm>

#include "Gstreamer.h"

namespace earsight {

namespace {

// 30/1 gives "30" and 30000/1001 gives "29.97"; a zero denominator gives "?" because the remainder
// below would divide by zero.
QString Rate(int numerator, int denominator) {
  if (denominator == 0) return QStringLiteral("?");
  if (numerator % denominator == 0) return QString::number(numerator / denominator);
  return QString::number(static_cast<double>(numerator) / denominator, 'g', 4);
}

// A framerate field: one fraction, a list of them, or a range.
QStringList Rates(const GValue* value) {
  if (value == nullptr) return {};
  if (GST_VALUE_HOLDS_FRACTION(value))
    return {Rate(gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value))};
  if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
    // Each bound is itself a fraction, so the recursion returns one text for it, and the range
    // reads like "15 to 30".
    const QStringList low = Rates(gst_value_get_fraction_range_min(value));
    const QStringList high = Rates(gst_value_get_fraction_range_max(value));
    return {QStringLiteral("%1 to %2").arg(low.value(0), high.value(0))};
  }
  QStringList rates;
  if (GST_VALUE_HOLDS_LIST(value))
    for (guint i = 0; i < gst_value_list_get_size(value); ++i) rates << Rates(gst_value_list_get_value(value, i));
  return rates;
}

// A width or height field: one size, a range or a list (its first and last).
struct Extent {
  int low = 0, high = 0;
  bool known = false;
};

Extent ExtentOf(const GValue* value) {
  if (value == nullptr) return {};
  if (G_VALUE_HOLDS_INT(value)) return {g_value_get_int(value), g_value_get_int(value), true};
  if (GST_VALUE_HOLDS_INT_RANGE(value))
    return {gst_value_get_int_range_min(value), gst_value_get_int_range_max(value), true};
  return {};
}

QString SizeText(const Extent& width, const Extent& height) {
  QString text = QStringLiteral("%1x%2").arg(width.low).arg(height.low);
  if (width.high != width.low || height.high != height.low)
    text += QStringLiteral(" to %1x%2").arg(width.high).arg(height.high);
  return text;
}

}  // namespace

QStringList CameraModes(const GstCaps* caps) {
  QStringList sizes;
  // Runs parallel to sizes: ratesOf[i] holds the rates of sizes[i], so both must grow together.
  std::vector<QStringList> ratesOf;
  if (caps == nullptr || gst_caps_is_any(caps)) return {};
  for (guint i = 0; i < gst_caps_get_size(caps); ++i) {
    const GstStructure* structure = gst_caps_get_structure(caps, i);
    const Extent width = ExtentOf(gst_structure_get_value(structure, "width"));
    const Extent height = ExtentOf(gst_structure_get_value(structure, "height"));
    if (!width.known || !height.known) continue;
    const QString size = SizeText(width, height);
    // A size seen before gets its new rates added to the existing entry: raw 640x480 at 30 and
    // Motion-JPEG 640x480 at 30 and 15 become "640x480 at 30, 15 fps".
    int at = static_cast<int>(sizes.indexOf(size));
    if (at < 0) {
      at = static_cast<int>(sizes.size());
      sizes << size;
      ratesOf.emplace_back();
    }
    for (const QString& rate : Rates(gst_structure_get_value(structure, "framerate")))
      if (!ratesOf[at].contains(rate)) ratesOf[at] << rate;
  }
  QStringList modes;
  for (qsizetype i = 0; i < sizes.size(); ++i)
    modes << (ratesOf[i].isEmpty() ? sizes[i] : QStringLiteral("%1 at %2 fps").arg(sizes[i], ratesOf[i].join(QStringLiteral(", "))));
  return modes;
}

QString CameraListing(const std::vector<CameraDevice>& cameras) {
  if (cameras.empty()) return QStringLiteral("no camera found; the program will use the fallback picture or a --source video\n");
  QString text;
  for (size_t i = 0; i < cameras.size(); ++i) {
    text += QStringLiteral("%1\t%2\t%3\n").arg(i).arg(cameras[i].name, cameras[i].path);
    for (const QString& mode : cameras[i].modes) text += QStringLiteral("\t%1\n").arg(mode);
  }
  return text;
}

std::vector<CameraDevice> ListCameras() {
  std::vector<CameraDevice> cameras;
  // StartGstreamer returns a problem text, empty on success. Callers get the same empty list for a
  // failed start as for a machine without cameras.
  if (!StartGstreamer().isEmpty()) return cameras;
  GstDeviceMonitor* monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, "Video/Source", nullptr);
  GList* devices = gst_device_monitor_get_devices(monitor);
  for (GList* item = devices; item != nullptr; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    GstStructure* properties = gst_device_get_properties(device);
    // The string belongs to properties, so it must be copied before the structure is freed at the
    // end of the loop body.
    const gchar* path = properties == nullptr ? nullptr : gst_structure_get_string(properties, "device.path");
    if (path == nullptr && properties != nullptr) path = gst_structure_get_string(properties, "api.v4l2.path");
    if (path != nullptr) {
      CameraDevice camera;
      camera.path = QString::fromUtf8(path);
      gchar* name = gst_device_get_display_name(device);
      camera.name = QString::fromUtf8(name);
      g_free(name);
      GstCaps* caps = gst_device_get_caps(device);
      camera.modes = CameraModes(caps);
      if (caps != nullptr) gst_caps_unref(caps);
      cameras.push_back(std::move(camera));
    }
    if (properties != nullptr) gst_structure_free(properties);
  }
  // The list holds a reference to each device as well as its own nodes; this releases both.
  g_list_free_full(devices, gst_object_unref);
  gst_object_unref(monitor);
  // /dev/video2 before /dev/video10.
  std::stable_sort(cameras.begin(), cameras.end(), [](const CameraDevice& a, const CameraDevice& b) {
    // With a common prefix, comparing lengths first orders the numbers by value; comparing text
    // alone would put video10 before video2.
    return a.path.size() != b.path.size() ? a.path.size() < b.path.size() : a.path < b.path;
  });
  return cameras;
}

QStringList CameraNames() {
  QStringList names;
  for (const CameraDevice& camera : ListCameras()) names << camera.name;
  return names;
}

// A choice that reads as a number counts only as an index: "2" with two cameras gives -1, even if
// a name begins with 2.
int FindCamera(const QString& choice, const QStringList& names) {
  if (choice.isEmpty()) return names.isEmpty() ? -1 : 0;
  bool isIndex = false;
  const int index = choice.toInt(&isIndex);
  if (isIndex) return index >= 0 && index < names.size() ? index : -1;
  const int exact = static_cast<int>(names.indexOf(choice));
  if (exact >= 0) return exact;
  // Several names may share the prefix; the first in list order wins.
  for (int i = 0; i < names.size(); ++i)
    if (names[i].startsWith(choice, Qt::CaseInsensitive)) return i;
  return -1;
}

}  // namespace earsight
