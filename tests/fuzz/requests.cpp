#include "requests.h"

#include <climits>

#include "wallpaper_plugin.h"

namespace fuzz {

Request DrawRequest(std::mt19937& rng, const WallFolder& folder, const char* pszEveryday) {
  Request r;
  r.name.name = pszEveryday;
  r.name.why = "everyday";
  switch (rng() % 40) {
    case 0:
      r.kind = Request::kNoImage;
      r.what = "no image";
      return r;
    case 1: {
      // Never 1 or 4: those open the modal dialog, which waits for a person.
      static const int kOthers[] = {0, 3, 5, 8, -1, -2, INT_MAX, INT_MIN};
      r.kind = Request::kOtherOp;
      r.nOp = kOthers[rng() % 8];
      r.what = "operation " + std::to_string(r.nOp);
      return r;
    }
    case 2:
      r.kind = Request::kNoRecord;
      r.what = "no record";
      return r;
    case 3:
      r.kind = Request::kPanelWithoutHost;
      r.what = "the panel without a host window";
      return r;
    default:
      r.name = DrawName(rng, folder, pszEveryday);
      r.what = r.name.why == "everyday" ? "apply" : "apply under \"" + r.name.name + "\" (" + r.name.why + ")";
      return r;
  }
}

}  // namespace fuzz
