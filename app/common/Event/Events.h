#pragma once

// Events of the application bus. None carries fields: the type alone is the message.
struct LogInEvent {};
struct LogOutEvent {};
struct ProfileModelChangeEvent {};
struct DownloadTaskChangeEvent {};
struct DownloadTaskSaveDirDeletedEvent {};
