// KovProjectForm - TProjectForm, the form component of a window that works on a project.
//
// The main window and the project's dialogs derive from it; the main window answers the
// current project. Main thread only. Header only: the project library does not link the GUI
// core; whoever makes windows links both.
#pragma once
#include "qxFormComponents.h"

namespace kov {

class TKovProject;

class TProjectForm : public TFormComponent {
public:
    // project is borrowed: it must outlive the form or be replaced first.
    TProjectForm(TFrameControl* owner, bool fillOwner, TKovProject* project)
        : TFormComponent(owner, fillOwner), Project(project)
    {
    }
    // The project the window works on; the main window answers the current one.
    virtual TKovProject* GetProject() { return Project; }

    TKovProject* Project;  // not owned
};

}  // namespace kov
