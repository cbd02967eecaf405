/*
 * Checks the Messages table and the Translation singleton: lookup picks a locale, falls back to
 * another or returns the key itself; translateWithArgs fills "%s" places in order; tableData
 * requires every locale to hold exactly the keys listed below with usable texts; and a QML item's
 * qsTr bindings follow a locale change. The lookup tests set the locale through Messages directly,
 * while cleanup() puts Translation back to en_US after each test function and data row.
 */
#include "Core/Locale/Messages.h"
#include "Global.h"
#include "toolkit/Translation.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>
#include <QtTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarvioPlugin)

using namespace Qt::StringLiterals;

namespace {
// Every key the application names, numeric codes apart.
// Texts the client shows beyond the service's own table, in every locale as well.
const QStringList addedKeys{
    u"对话框无法打开"_s,
    u"启动未完成,部分功能可能无法使用"_s,
    u"下载功能暂不可用"_s,
    u"返回"_s,
    u"新建文件夹"_s,
    u"排序"_s,
    u"上一级"_s,
    u"无法读取该文件夹"_s,
    u"空文件夹"_s,
    u"文件夹名称无效"_s,
    u"以下文件未能删除:%s"_s,
    u"添加任务"_s,
    u"选择下载目录"_s,
    u"暂停"_s,
    u"继续"_s,
    u"重试"_s,
    u"没有可以打开磁链的应用"_s,
    u"下载目录无效"_s,
    u"无效的种子文件"_s,
    u"连接不安全,未发送密码或验证码"_s,
    u"未检测到摄像头"_s,
    u"从相册选择"_s,
    u"扫描二维码登录"_s,
    u"图片"_s,
    // What the search pages' icon-only buttons are named by on the accessibility bus.
    u"打开菜单"_s,
    u"回到顶部"_s,
    u"清除"_s,
    // What the task manager says of a task table that cannot be used or written.
    u"任务列表文件无法使用，已另存为 %s；已从下载引擎恢复 %s 个任务"_s,
    u"下载引擎的记录文件无法使用，已另存为 %s；已把 %s 个任务重新交给下载引擎"_s,
    u"任务列表文件来自较新的版本，本次的更改不会保存"_s,
    u"任务列表无法保存，本次的更改可能会丢失"_s,
    // What a failed load of a list and a save folder without room say.
    u"搜索失败,请稍后再试"_s,
    u"加载失败,请稍后再试"_s,
    u"保存目录所在磁盘空间不足:还需要%s,可用%s"_s,
};

// The service's table of texts: tableData requires it plus messageCodes() to total 269, and since
// the codes give 77, this list must hold 192 keys.
const QStringList textKeys{
    u"hello"_s,
    u"提示"_s,
    u"请先登录"_s,
    u"请输入的正确邮件地址"_s,
    u"密码长度不得小于6位"_s,
    u"登录失败,响应超时"_s,
    u"使用社交媒体登录"_s,
    u"邮箱"_s,
    u"密码"_s,
    u"登录"_s,
    u"注册"_s,
    u"忘记密码"_s,
    u"发现新版本"_s,
    u"是否升级到最新版本?"_s,
    u"已在wifi环境下为您准备好新版本，是否升级?"_s,
    u"取消"_s,
    u"确定"_s,
    u"已拥有帐号"_s,
    u"网络连接已断开,请检查网络连接状态"_s,
    u"开始下载升级包"_s,
    u"下载失败"_s,
    u"安装失败"_s,
    u"新密码"_s,
    u"确认密码"_s,
    u"获取验证码"_s,
    u"发送"_s,
    u"验证码"_s,
    u"请输入验证码"_s,
    u"两次密码不一致"_s,
    u"文件总大小:"_s,
    u"收录于:"_s,
    u"下载"_s,
    u"分享"_s,
    u"再按一次退出"_s,
    u"没有找到相关文件"_s,
    u"错误"_s,
    u"Error"_s,
    u"退出登录"_s,
    u"正在前往主页..."_s,
    u"正在获取更多..."_s,
    u"再怎么找也没有啦"_s,
    u"热门"_s,
    u"排行榜"_s,
    u"收藏"_s,
    u"取消收藏"_s,
    u"历史"_s,
    u"评分"_s,
    u"已评分"_s,
    u"超赞"_s,
    u"赞"_s,
    u"一般"_s,
    u"差劲"_s,
    u"糟糕"_s,
    u"评分最少为1星"_s,
    u"已复制到剪切板"_s,
    u"%s个文件"_s,
    u"语言"_s,
    u"评分成功"_s,
    u"设置"_s,
    u"下载中"_s,
    u"已暂停"_s,
    u"已完成"_s,
    u"已取消"_s,
    u"等待中"_s,
    u"未知"_s,
    u"上传者"_s,
    u"N/A"_s,
    u"复制"_s,
    u"复制磁链"_s,
    u"评分人数较少"_s,
    u"新建任务"_s,
    u"无法连接到服务器,请检查您的网络设置或稍后再试"_s,
    u"是否删除任务?"_s,
    u"打开文件夹"_s,
    u"删除任务"_s,
    u"同时删除文件"_s,
    u"复制到迅雷等下载工具"_s,
    u"全部"_s,
    u"已删除"_s,
    u"还原任务"_s,
    u"重新下载"_s,
    u"服务器错误,请稍后再试"_s,
    u"删除全部搜索历史?"_s,
    u"获取元数据中..."_s,
    u"获取元数据成功"_s,
    u"暂无可用元数据"_s,
    u"下载中,点击查看"_s,
    u"我的"_s,
    u"选择文件"_s,
    u"添加磁链任务"_s,
    u"添加磁链/URL任务"_s,
    u"从种子文件添加任务"_s,
    u"请输入有效的磁链/URL"_s,
    u"请输入磁链/URL"_s,
    u"没有选择文件"_s,
    u"空闲"_s,
    u"请求超时，请检查网络连接"_s,
    u"我给你分享了一个文件:%s,复制到tarvio搜索即可下载"_s,
    u"剩余时间"_s,
    u"剩余时间:%s"_s,
    u"大于1天"_s,
    u"已关闭自动推荐"_s,
    u"前往设置"_s,
    u"当前使用移动网络,是否继续下载?"_s,
    u"当前使用移动网络"_s,
    u"当前使用WIFI网络"_s,
    u"移动网络下保持下载"_s,
    u"暂无下载"_s,
    u"自动推荐"_s,
    u"您的评分:%s"_s,
    u"分享资源"_s,
    u"分享成功"_s,
    u"确认"_s,
    u"搜索"_s,
    u"后台"_s,
    u"全部继续"_s,
    u"全部暂停"_s,
    u"下载完成"_s,
    u"下载更新"_s,
    u"下载中(%s%)"_s,
    u"安装更新"_s,
    u"一天内"_s,
    u"三天内"_s,
    u"一周内"_s,
    u"一个月内"_s,
    u"切换到移动网络时暂停下载"_s,
    u"当前版本"_s,
    u"版本更新"_s,
    u"已是最新版本"_s,
    u"有新版本"_s,
    u"新增标签"_s,
    u"输入新标签"_s,
    u"添加"_s,
    u"#新标签"_s,
    u"添加成功"_s,
    u"移除成功"_s,
    u"确定移除此关键词?"_s,
    u"下载次数:%s"_s,
    u"%s分钟"_s,
    u"%s小时"_s,
    u"%s天"_s,
    u"%s月"_s,
    u"%s年"_s,
    u"%s前有人下载"_s,
    u"关于与帮助"_s,
    u"删除成功"_s,
    u"是否重新下载任务?"_s,
    u"下载任务数已达上限"_s,
    u"最大同时下载任务数已设置为 %s"_s,
    u"同时下载任务数"_s,
    u"筛选和排序"_s,
    u"排序方式"_s,
    u"默认排序"_s,
    u"新发布"_s,
    u"下载多"_s,
    u"评分高"_s,
    u"发布时间"_s,
    u"不限"_s,
    u"内容大小"_s,
    u"1GB以上"_s,
    u"0-1GB"_s,
    u"主要内容"_s,
    u"文件大小"_s,
    u"保存至相册"_s,
    u"剩余时间:"_s,
    u"登录密钥"_s,
    u"已为您生成登录密钥,请妥善保管,不要泄露给他人:"_s,
    u"已拥有登录密钥?"_s,
    u"请输入登录密钥"_s,
    u"请输入正确的登录密钥"_s,
    u"删除"_s,
    u"使用密钥登录"_s,
    u"任务已移动到'已删除'"_s,
    u"探索下载乐趣"_s,
    u"搜索历史"_s,
    u"加入Telegram群组"_s,
    u"二维码已保存至相册"_s,
    u"确认删除选中的文件吗?"_s,
    u"退出应用"_s,
    u"下载目录不能为空"_s,
    u"退出"_s,
    u"获取中"_s,
    u"使用其他下载工具"_s,
    u"未找到支持的下载工具"_s,
    u"为了持续提供优质的内容和服务，我们诚挚地向大家发出捐赠请求。"_s,
    u"您的支持将帮助我们维持tarvio的运行、升级技术以及丰富社区活动。"_s,
    u"我们深知，正是因为有了每位成员的热情参与，我们才能不断发展壮大。"_s,
    u"无论捐赠的多少，您的每一份心意都将对我们意义重大。"_s,
    u"我们承诺将这些资金用于提升我们的整体体验，确保每位用户都能享受到更好的服务。"_s,
    u"如果您愿意支持我们，请点击以下链接进行捐赠：[捐赠链接]"_s,
    u"感谢您的关注与支持，让我们共同努力，打造一个更加美好的社区！"_s,
    u"tarvio管理团队"_s,
};

// Inclusive at both ends: codeRange(10072, 10072) yields the single code "10072".
QStringList codeRange(int first, int last) {
    QStringList codes;
    for (int code = first; code <= last; ++code) codes << QString::number(code);
    return codes;
}

// The service's message codes.
QStringList messageCodes() {
    // 61 + 6 + 1 + 2 + 5 + 2 = 77 codes; the gaps, such as 10061 to 10064, are codes the table
    // lacks, which is why lookup expects "10061" back unchanged.
    return codeRange(10000, 10060) + codeRange(10065, 10070) + codeRange(10072, 10072) +
           codeRange(20001, 20002) + codeRange(20013, 20017) + codeRange(20020, 20021);
}
}  // namespace

class TestLocale : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        Global::connectToolkit();
        Translation::instance().install();
    }
    // Runs after each test function and data row, so qmlFollowsLocale starts in English and
    // expects the English texts first.
    void cleanup() { Translation::instance().setLocale(u"en_US"_s); }

    void lookup_data();
    void lookup();
    void translateWithArgs_data();
    void translateWithArgs();
    void tableData();
    void qmlFollowsLocale();
};

void TestLocale::lookup_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");

    // The locale itself.
    QTest::newRow("ja_JP") << u"ja_JP"_s << u"全部暂停"_s << u"すべて一時停止"_s;
    QTest::newRow("en_US") << u"en_US"_s << u"全部暂停"_s << u"Pause All"_s;
    QTest::newRow("zh_CN own text") << u"zh_CN"_s << u"添加磁链/URL任务"_s << u"添加磁链/URL任务"_s;
    QTest::newRow("zh_TW") << u"zh_TW"_s << u"添加磁链/URL任务"_s << u"添加磁鏈/URL任務"_s;
    QTest::newRow("zh_CN hello") << u"zh_CN"_s << u"hello"_s << u"你好"_s;
    QTest::newRow("zh_CN Error") << u"zh_CN"_s << u"Error"_s << u"Error"_s;
    QTest::newRow("ja_JP Error") << u"ja_JP"_s << u"Error"_s << u"エラー"_s;
    QTest::newRow("en_US Error") << u"en_US"_s << u"Error"_s << u"Error"_s;
    QTest::newRow("en_US magnet task") << u"en_US"_s << u"添加磁链任务"_s << u"Add magnet task"_s;
    QTest::newRow("code in ja_JP") << u"ja_JP"_s << u"10001"_s << u"ファイルサイズ"_s;
    QTest::newRow("code in zh_CN") << u"zh_CN"_s << u"20021"_s << u"关键词数量已达上限"_s;
    QTest::newRow("fil_PH") << u"fil_PH"_s << u"全部暂停"_s << u"I-pause lahat"_s;
    QTest::newRow("fr_FR") << u"fr_FR"_s << u"下载完成"_s << u"Téléchargement terminé"_s;
    // The language's last locale in the table.
    QTest::newRow("ja_jp") << u"ja_jp"_s << u"全部暂停"_s << u"すべて一時停止"_s;
    QTest::newRow("ko_kr") << u"ko_kr"_s << u"全部暂停"_s << u"모두 일시 정지"_s;
    QTest::newRow("zh_HK") << u"zh_HK"_s << u"下载"_s << u"下載"_s;
    QTest::newRow("zh bare") << u"zh"_s << u"下载"_s << u"下載"_s;
    QTest::newRow("en_GB") << u"en_GB"_s << u"全部暂停"_s << u"Pause All"_s;
    QTest::newRow("ar_SA") << u"ar_SA"_s << u"全部暂停"_s << u"إيقاف الكل مؤقتًا"_s;
    QTest::newRow("deprecated language in_ID") << u"in_ID"_s << u"全部暂停"_s << u"Jeda semua"_s;
    QTest::newRow("ru_UA") << u"ru_UA"_s << u"全部暂停"_s << u"Приостановить все"_s;
    // The fallback locale.
    QTest::newRow("pt_BR") << u"pt_BR"_s << u"全部暂停"_s << u"Pause All"_s;
    // The language part is matched as given: "JA" names no language in the table, so this falls
    // back to English like pt_BR.
    QTest::newRow("upper-case language") << u"JA_JP"_s << u"全部暂停"_s << u"Pause All"_s;
    // The key itself.
    QTest::newRow("unknown in ja_JP") << u"ja_JP"_s << u"abc"_s << u"abc"_s;
    QTest::newRow("unknown in en_US") << u"en_US"_s << u"abc"_s << u"abc"_s;
    // 10061 lies in the gap after 10060, so it is an unknown key and comes back as is.
    QTest::newRow("unknown code") << u"ru_RU"_s << u"10061"_s << u"10061"_s;
    QTest::newRow("no locale") << QString() << u"全部暂停"_s << u"Pause All"_s;
}

void TestLocale::lookup() {
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    Messages::setLocale(locale);
    QCOMPARE(Messages::translate(key), expected);
}

void TestLocale::translateWithArgs_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("expected");

    QTest::newRow("progress en") << u"en_US"_s << u"下载中(%s%)"_s << QStringList{u"12.50"_s}
                                 << u"Downloading(12.50%)"_s;
    QTest::newRow("progress zh") << u"zh_CN"_s << u"下载中(%s%)"_s << QStringList{u"12.50"_s}
                                 << u"下载中(12.50%)"_s;
    QTest::newRow("files") << u"en_US"_s << u"%s个文件"_s << QStringList{u"3"_s} << u"3 files"_s;
    // Without arguments the "%s" stays in the translated text; with one argument too many, the
    // extra has no place and is dropped.
    QTest::newRow("no args") << u"en_US"_s << u"%s个文件"_s << QStringList{} << u"%s files"_s;
    QTest::newRow("extra arg") << u"en_US"_s << u"%s个文件"_s << QStringList{u"3"_s, u"4"_s}
                               << u"3 files"_s;
    QTest::newRow("argument kept as is")
        << u"en_US"_s << u"%s前有人下载"_s << QStringList{u"%s"_s} << u"Downloaded %s ago"_s;
    QTest::newRow("unknown key, places in order")
        << u"ja_JP"_s << u"%s-%s-%s"_s << QStringList{u"a"_s, u"b"_s} << u"a-b-%s"_s;
}

void TestLocale::translateWithArgs() {
    QFETCH(QString, locale);
    QFETCH(QString, key);
    QFETCH(QStringList, args);
    QFETCH(QString, expected);
    Messages::setLocale(locale);
    QCOMPARE(Messages::translateWithArgs(key, args), expected);
}

void TestLocale::tableData() {
    const auto tableKeys = textKeys + messageCodes();
    QCOMPARE(tableKeys.size(), 269);
    const auto allKeys = tableKeys + addedKeys;
    const QSet<QString> expected(allKeys.cbegin(), allKeys.cend());
    // The set being as large as the list means no key appears twice across the three lists.
    QCOMPARE(expected.size(), allKeys.size());

    QCOMPARE(Messages::locales().size(), 14);
    for (const auto& locale : Messages::locales()) {
        const auto texts = Messages::keys().value(locale);
        const auto names = texts.keys();
        const QSet<QString> present(names.cbegin(), names.cend());
        // Both differences must be empty, so a locale may neither add keys nor lack any.
        QVERIFY2(present - expected == QSet<QString>(),
                 qPrintable(locale + u" has unknown keys: "_s +
                            QStringList((present - expected).values()).join(u", "_s)));
        QVERIFY2(expected - present == QSet<QString>(),
                 qPrintable(locale + u" lacks: "_s +
                            QStringList((expected - present).values()).join(u", "_s)));
        for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
            const auto where = qPrintable(locale + u" "_s + it.key());
            QVERIFY2(!it.value().trimmed().isEmpty(), where);
            // Each text keeps its key's number of "%s" places, so the same arguments fill every
            // locale; in "下载中(%s%)" that is one, the lone '%' after it not counting.
            QVERIFY2(it.value().count(u"%s"_s) == it.key().count(u"%s"_s), where);
        }
    }
}

void TestLocale::qmlFollowsLocale() {
    QQmlEngine engine;
    // The inline QML imports Tarvio, which is looked up under this resource path.
    engine.addImportPath(u"qrc:/qt/qml"_s);
    // Registered before the item is created; the checks after setLocale expect its bindings to
    // show the Japanese texts.
    Translation::instance().registerEngine(&engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Tarvio
        Item {
            property string plain: qsTr("全部暂停")
            property string filled: Translation.fillArgs(qsTr("%s个文件"), ["3"])
        }
    )",
                      QUrl(u"qrc:/tst_locale/Probe.qml"_s));
    std::unique_ptr<QObject> item(component.create());
    QVERIFY2(item, qPrintable(component.errorString()));
    QCOMPARE(item->property("plain").toString(), u"Pause All"_s);
    QCOMPARE(item->property("filled").toString(), u"3 files"_s);

    QSignalSpy changed(&Translation::instance(), &Translation::localeChanged);
    Translation::instance().setLocale(u"ja_JP"_s);
    // One change of locale gives exactly one localeChanged.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(Translation::instance().locale(), u"ja_JP"_s);
    QCOMPARE(item->property("plain").toString(), u"すべて一時停止"_s);
    QCOMPARE(item->property("filled").toString(), u"3個のファイル"_s);

    // Setting the locale it already has must not emit again, so the count stays at 1.
    Translation::instance().setLocale(u"ja_JP"_s);
    QCOMPARE(changed.size(), 1);
}

QTEST_MAIN(TestLocale)
#include "tst_locale.moc"
