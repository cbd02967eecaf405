#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

struct SignInResultModel;

// What the user header shows (avatar, name) and carries for its holder (id, locale).
class UserProfileData {
    Q_GADGET
    QML_ANONYMOUS
    Q_PROPERTY(QUrl avatar READ avatar CONSTANT)
    Q_PROPERTY(QString userName READ userName CONSTANT)
    Q_PROPERTY(QString userId READ userId CONSTANT)
    Q_PROPERTY(QString locale READ locale CONSTANT)
public:
    UserProfileData() = default;
    UserProfileData(QUrl avatar, QString userName, QString userId, QString locale);

    // The header of a sign-in record: the logo as avatar, the record's name and id, "en_US".
    static UserProfileData of(const SignInResultModel& record);

    QUrl avatar() const { return m_avatar; }
    QString userName() const { return m_userName; }
    QString userId() const { return m_userId; }
    QString locale() const { return m_locale; }

    bool operator==(const UserProfileData&) const = default;

private:
    QUrl m_avatar;
    QString m_userName;
    QString m_userId;
    QString m_locale;
};
