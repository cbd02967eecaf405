#pragma once

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class QSettings;

// The preferences store for the sign-in record ("user_profile") and the first-run marker
// ("device_already_open"). Each operation is bound to its one key.
class StorageUtil {
public:
    static StorageUtil& instance();

    // Opens the per-user store (QSettings::setPath moves it, as the tests do).
    QCoro::Task<> init();

    QCoro::Task<bool> SetJson(const QJsonObject& json);
    // None when nothing or the empty text is stored; throws JsonReadError when the stored text
    // is not a JSON object.
    std::optional<QJsonObject> GetJson() const;

    void SetBool();
    std::optional<bool> GetBool() const;

    QSettings* prefs() const { return m_prefs.get(); }

private:
    StorageUtil();
    ~StorageUtil();
    bool sync();
    static void restrictToOwner(const QString& path);

    std::unique_ptr<QSettings> m_prefs;
};
