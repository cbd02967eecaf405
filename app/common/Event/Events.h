#pragma once

// Events of the application bus. None carries fields: the type alone is the message.
struct LogInEvent {};
struct LogOutEvent {};
// The service refused the sign-in token: the accounts code signs the user out.
struct SignOutRequestedEvent {};
struct ProfileModelChangeEvent {};
struct DownloadTaskChangeEvent {};
struct DownloadTaskSaveDirDeletedEvent {};
