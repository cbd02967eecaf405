#pragma once

#include "common/utils/BaseProvider.h"

// The code check of the search service.
class VerificationProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // POST "/verify" {"email", "code"}; the reply carries the envelope's "statusCode".
    QCoro::Task<Reply> Verify(QString email, QString code);
};
