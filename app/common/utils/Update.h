#pragma once

#include <functional>

// The question asked before an installer is downloaded where the connection may cost money.
class AppUpdateUtil {
public:
    // Shows "发现新版本"; "确定" starts `confirm` (not awaited), "取消" starts nothing.
    static void appUpdateConformDialog(std::function<void()> confirm);
};
