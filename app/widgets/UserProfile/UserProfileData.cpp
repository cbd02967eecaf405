/*
 * Builds the header value: the constructor moves its four parts in, and of() fills them from a
 * sign-in record.
 */
#include "widgets/UserProfile/UserProfileData.h"

#include "common/entity/SignInModel.h"

UserProfileData::UserProfileData(QUrl avatar, QString userName, QString userId, QString locale)
    : m_avatar(std::move(avatar)),
      m_userName(std::move(userName)),
      m_userId(std::move(userId)),
      m_locale(std::move(locale)) {}

UserProfileData UserProfileData::of(const SignInResultModel& record) {
    // The numeric id becomes its decimal text, for example 42 gives "42". The avatar and the
    // locale are the same for every record.
    return {QUrl(QStringLiteral("qrc:/qt/qml/Tarvio/assets/images/tarvio/logo.png")),
            record.username, QString::number(record.userid), QStringLiteral("en_US")};
}
