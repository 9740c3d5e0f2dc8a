// The host's control library: control objects whose windows the panel creates.
#include "commonui.h"

CZobTip::CZobTip() = default;
CZobTip::~CZobTip() = default;

CClrBoxes::CClrBoxes(COLORREF crCurrent) : m_crCurrent(crCurrent) {}
CClrBoxes::~CClrBoxes() = default;

COkButton::COkButton() = default;
COkButton::~COkButton() = default;
