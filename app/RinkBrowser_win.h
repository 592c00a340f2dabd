#pragma once
// The web view in the lower part of the main dialog: shows the maker's page, nothing more.
#include "framework/HtmlView_win.h"

// The maker's page. The one place that names the site's host.
extern const wchar_t kMakerPageUrl[];

class CRinkBrowser : public CHtmlView {
public:
    CRinkBrowser() = default;

    void OnInitialUpdate() override;
};
