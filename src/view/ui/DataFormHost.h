#pragma once
// What a data window needs from the main window that holds it, besides
// what every hosted window needs (FormHost). The main window implements
// this; window tests may implement it with a recorder.

#include "shell/FormHost.h"

namespace ondrel {
namespace ui {

class TfrmData;
class TfrmSetViewInterval;

class DataFormHost : public virtual FormHost {
public:
    // EditGrafEnable: the window became (in)active or its graph page was
    // shown/hidden. activeGrafPage is the window's slot; editBackOrg says
    // whether actEditBack/actEditOrg are to be enabled; fileActions is set
    // only on window activation and then carries the enabling of actFileSave,
    // ActExcelSave, actCsvSave, actPrint and actEditFormatAxis.
    virtual void DataFormEditGrafEnable(int activeGrafPage, bool editBackOrg, const bool* fileActions) = 0;

    // Close query answered Yes: run the main window's save action for this window.
    virtual void DataFormSaveRequested(TfrmData* form) = 0;

    // The window is being destroyed: empty its slot, update the combined-export action.
    virtual void DataFormDestroyed(int frmID) = 0;

    // Pointer readout of the graph, shown in the main window's status bar.
    virtual void DataFormStatusText(const char* utf8Text) = 0;

    // Shows the filled view-period dialog modally; true when it closed with
    // OK. The default runs it on screen; window tests answer it themselves.
    virtual bool ShowViewIntervalDialog(TfrmSetViewInterval& dialog);
};

} // namespace ui
} // namespace ondrel
