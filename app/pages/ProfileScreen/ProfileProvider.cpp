/*
 * Sends the signed-in user's locale and automatic-recommendation setting to the service as one
 * JSON body, and returns the settings the service sends back under "data".
 */
#include "pages/ProfileScreen/ProfileProvider.h"

#include "Core/Authentication/SignedInUser.h"
#include "Core/Log/LogAreas.h"
#include "common/utils/ReplyError.h"

#include <QDebug>

QCoro::Task<ProfileModel> ProfileProvider::SyncProfile() {
    const ProfileModel& profile = SignedInUser::profile().profile;
    const QJsonObject body{{QStringLiteral("profile"),
                            QJsonObject{{QStringLiteral("locale"), profile.locale},
                                        {QStringLiteral("autoRecommend"), profile.autoRecommend}}}};
    const Reply reply = (co_await post(QStringLiteral("/profile/"), body)).fromEnvelope();
    ReplyError::notifyUnanswered(reply);
    // Any status other than 200 ends in SyncError, so a caller never gets a model from a request
    // the service did not store.
    if (reply.status != 200) throw SyncError("profile not stored by the service");
    qCDebug(lcAccounts) << "用户Profile保存成功";
    co_return ProfileModel::fromJson(reply.object()->value(QLatin1String("data")));
}
