// KovBackgroundRows - the background rows of the project and slide options dialogs: the
// background options list of the transition editor embedded in a dialog's options list, its
// rows bound to the project's show background or to a slide's own background.
#pragma once
#include <cstdint>

namespace kov {

class TBgFrameOptionsList;
class TFrameOptionsList;

enum class TBackgroundRowsKind : uint8_t {
    // The show's background: solid colour, gradient or picture (keys "opt_b...").
    Project,
    // A slide's background: the project's (the default choice), solid colour, gradient or
    // picture (keys "b...").
    Slide,
};

// Adds the background choices to mainList and the background options list inside its panel,
// its rows named by the key specs of kind. The dialog loads and saves the returned list with
// its other lists (its rows are no lines of mainList) and calls UpdateState after loading.
// The list belongs to mainList's tree.
TBgFrameOptionsList* AddBackgroundRows(TFrameOptionsList* mainList, TBackgroundRowsKind kind);

}  // namespace kov
