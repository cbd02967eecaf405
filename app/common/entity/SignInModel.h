#pragma once

#include "common/entity/ProfileModel.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// The sign-in record: what the program knows about the signed-in user.
struct SignInResultModel {
    int msg = 0;
    QString token;
    QString username;
    qint64 userid = 0;
    ProfileModel profile;
    QList<qint64> favoriteList;

    QJsonObject toJson() const;
    // Needs "msg", "token", "username" and "userid" with their types; a missing or null
    // "profile" or "favorite_list" reads as the defaults. Throws JsonReadError otherwise.
    static SignInResultModel fromJson(const QJsonObject& json);

    bool operator==(const SignInResultModel&) const = default;
};
