// The library's project descriptor: its two creatable classes, their
// ProgIDs and the factories that create them, for the server entry points.
#include "automation/error.h"
#include "component/default_platform.h"
#include "component/gps.h"
#include "component/gps_type_info.h"
#include "component/type_library.h"
#include "reading/gps_reading.h"
#include "reading/reading_type_info.h"

namespace trevanqo {

using namespace automation;

namespace {

template <class Object>
HRESULT hand_out(const Ref<Object>& object, const Guid& iid, void** out) {
    return object->QueryInterface(iid, out);
}

HRESULT create_gps(const Guid& iid, void** out) { return hand_out(GPS::create(default_platform()), iid, out); }
HRESULT create_reading(const Guid& iid, void** out) { return hand_out(GPS_Reading::create(), iid, out); }

}  // namespace

const ProjectDescriptor& project_descriptor() {
    static const ClassDescriptor classes[] = {
        {"Trevanqo.GPS", &gps_coclass(), &create_gps},
        {"Trevanqo.GPS_Reading", &gps_reading_class_info(), &create_reading},
    };
    static const ProjectDescriptor project{&type_library(), classes, "Apartment", TREVANQO_RELEASE};
    return project;
}

}  // namespace trevanqo
