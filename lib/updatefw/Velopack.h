/*
 * The update framework's C interface, as far as the program uses it.
 *
 * This is the in-tree stand-in for the framework's library, which is not
 * packaged for this platform. It keeps the framework's calling conventions
 * and results, with a deliberately small package model:
 *
 * - An installed program: the package folder holds "velmora-package.json",
 *   {"id": text, "version": text}. The package folder is the one named by
 *   the environment variable VPKC_APP_ROOT when set, else the folder of the
 *   running executable. A normal build has no such file, so the program
 *   reports that it is not installed.
 * - A feed: an absolute folder, or an http URL on "localhost", "127.0.0.1"
 *   or "::1", holding "releases.json":
 *   {"releases": [{"version", "file", "size", "sha256"}]}.
 *   Any other feed fails with an error text.
 * - A check picks the newest release above the installed version; a
 *   download fetches its file into "<package folder>/packages/", checking
 *   size and SHA-256.
 * - Applying writes "packages/apply.json" (version, file, sha256, silent,
 *   restart, arguments); the next vpkc_app_run checks the downloaded file's
 *   SHA-256 again and moves the package marker to the new version. Nothing
 *   is ever unpacked, run or replaced.
 * - Network transfers stop after 10 s without progress.
 *
 * Every failing call leaves its message for vpkc_get_last_error (per
 * thread). Text is UTF-8.
 */
#ifndef VL_UPDATEFW_VELOPACK_H
#define VL_UPDATEFW_VELOPACK_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct vpkc_update_manager_t vpkc_update_manager_t;

typedef struct vpkc_asset_t {
    char *PackageId;
    char *Version;
    char *Type;
    char *FileName;
    char *SHA1;
    char *SHA256;
    uint64_t Size;
    char *NotesMarkdown;
    char *NotesHtml;
} vpkc_asset_t;

typedef struct vpkc_update_info_t {
    vpkc_asset_t *TargetFullRelease;
    vpkc_asset_t *BaseRelease;
    vpkc_asset_t **DeltasToTarget;
    size_t DeltasToTargetCount;
    bool IsDowngrade;
} vpkc_update_info_t;

typedef struct vpkc_update_options_t vpkc_update_options_t;
typedef struct vpkc_locator_config_t vpkc_locator_config_t;
typedef void (*vpkc_progress_callback_t)(void *user_data, size_t progress);

/* Whether a downloaded update is applied when the program starts. */
void vpkc_app_set_auto_apply_on_startup(bool auto_apply);
/* The framework's start-up step: finishes an apply handed over earlier. */
void vpkc_app_run(void *user_data);

/* A manager for a feed (or the package folder, as a probe). False, with an
   error text, when the program is not installed or the feed is refused. */
bool vpkc_new_update_manager(const char *url_or_path, vpkc_update_options_t *options,
                             vpkc_locator_config_t *locator, vpkc_update_manager_t **manager);
/* The installed version; returns the length it needs (without the
   terminating zero) and fills the buffer when one is given. */
size_t vpkc_get_current_version(vpkc_update_manager_t *manager, char *buffer, size_t size);
/* 0: an update is available (the record is filled); -1: error; 1: none. */
int16_t vpkc_check_for_updates(vpkc_update_manager_t *manager, vpkc_update_info_t *update);
bool vpkc_download_updates(vpkc_update_manager_t *manager, vpkc_update_info_t *update,
                           vpkc_progress_callback_t progress, void *user_data);
bool vpkc_wait_exit_then_apply_updates(vpkc_update_manager_t *manager, vpkc_asset_t *asset, bool silent,
                                       bool restart, char **restart_args, size_t restart_args_count);
void vpkc_free_update_info(vpkc_update_info_t *update);
void vpkc_free_update_manager(vpkc_update_manager_t *manager);
/* The text of the last failure on this thread; returns the length it needs
   (without the terminating zero) and fills the buffer when one is given. */
size_t vpkc_get_last_error(char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
