tarvio_sources(TaskDatabase.h TaskDatabase.cpp TaskRow.h TaskRowId.h TaskRowId.cpp
    TaskDatabaseError.h DatabaseThread.h DatabaseThread.cpp SqlStatement.h SqlStatement.cpp)
find_package(SQLite3 REQUIRED)
tarvio_libs(SQLite::SQLite3)
