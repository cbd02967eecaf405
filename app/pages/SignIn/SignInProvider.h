#pragma once

#include "common/utils/BaseProvider.h"

// The sign-in call of the search service.
class SignInProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // POST "/login/" {"secret_32": key}; the reply carries the envelope's "statusCode" as its
    // status and, on 200, the sign-in record at the top level of the body.
    QCoro::Task<Reply> signIn(QString key);
};
