#include "app/RinkBrowser_win.h"

const wchar_t kMakerPageUrl[] = L"https://www.quenfold.co.jp/Tovrel/ListTovrel.php";

void CRinkBrowser::OnInitialUpdate() {
    CHtmlView::OnInitialUpdate();
    // Without a browser engine this fails, and the view just stays empty.
    Navigate2(kMakerPageUrl);
}
