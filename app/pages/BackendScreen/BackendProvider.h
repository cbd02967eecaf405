#pragma once

#include "common/utils/BaseProvider.h"

// The administrator page's calls. Each gives the reply of the service's own making (the
// envelope's "statusCode" as its status); an unanswered request or an envelope without an
// integer "statusCode" throws BackendError.
class BackendProvider : public BaseProvider {
    Q_OBJECT
public:
    using BaseProvider::BaseProvider;

    // POST "/backend/email/" {"option", "email", "password"}; option is "add" or "delete".
    QCoro::Task<Reply> operateMail(QString option, QString email, QString password);
    // POST "/backend/get_recent_registed_users_count/" {"recent_days": days}.
    QCoro::Task<Reply> getRecentRegistedUserCount(double days);
    // POST "/backend/delete_current_user/" without a body.
    QCoro::Task<Reply> deleteCurrentUser();
};
