#pragma once

#include "common/utils/BaseProvider.h"

// The sign-up call of the search service.
class SignUpProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // GET "/register/": registers a new user; the reply carries the envelope's "statusCode"
    // as its status and the new login key under "data"."secret_32".
    QCoro::Task<Reply> getLoginKey();
};
