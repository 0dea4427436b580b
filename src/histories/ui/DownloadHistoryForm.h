#pragma once
// The download-history list window.

#include "histories/ui/HistoryGrid.h"

namespace ondrel {
class TDMDownloadHistory;
}

namespace ondrel::ui {

class TFormDownloadHistory : public THistoryFormBase {
    Q_OBJECT
public:
    TFormDownloadHistory(HistoryFormHost& host, TDMDownloadHistory& store, QWidget* parent = nullptr);

    static TFormDownloadHistory* Construct(HistoryFormHost& host, TDMDownloadHistory& store, QWidget* owner = nullptr)
    {
        return new TFormDownloadHistory(host, store, owner);
    }
};

} // namespace ondrel::ui
