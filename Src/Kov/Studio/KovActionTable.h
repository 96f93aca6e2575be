// KovActionTable - the editor's command vocabulary: the five action sets of the main window with
// their ids, names, caption keys and default shortcuts, the main menu bar built from them and the
// popup and drop-down lists of the window's panels and tool bars.
//
// Every set is named "Actions", so caption keys without a section are looked up there. The
// root set owns the others and every list made here. Main thread only.
#pragma once
#include "qxActions.h"
#include <string>

namespace kov {

class TMainMenuActionsHelper;
class TMenuServices;

TActionsSet* KovRegisterRootActions();
TActionsSet* KovRegisterFileViewActions(TActionsSet* root);
TActionsSet* KovRegisterSlideActions(TActionsSet* root);
TActionsSet* KovRegisterAudioTrackActions(TActionsSet* root);
TActionsSet* KovRegisterMainMenuActions(TActionsSet* root);

// The menu bar of menus: File, Publish, Project, Audio, Slide, Settings, Help. The caller owns
// the helper.
TMainMenuActionsHelper* KovBuildMainMenu(TActionsSet* root, TMenuServices* menus);

// The panel and tool-bar lists; each is owned by root.
TActionsList* KovRecentProjectsList(TActionsSet* root);
TActionsList* KovAudioTrackPopupList(TActionsSet* root);
TActionsList* KovTimelinePopupList(TActionsSet* root);
TActionsList* KovToolbarPopupList(TActionsSet* root);
TActionsList* KovAudioAddList(TActionsSet* root);
TActionsList* KovAudioToolbarPopupList(TActionsSet* root);
TActionsList* KovFileListPopupList(TActionsSet* root);
TActionsList* KovSlideListPopupList(TActionsSet* root);
TActionsList* KovPublishList(TActionsSet* root);
TActionsList* KovSaveList(TActionsSet* root);

// A text dump of a list as it is built, one line per item, submenus indented one level deeper:
// the id, the name, the caption (with "&") and the shortcuts; separators as "-". No update
// handler runs, so the dump shows every item whatever the window's state.
std::string DumpActionsList(TActionsList* list, int32_t level = 0);

}  // namespace kov
