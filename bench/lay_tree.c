/* The least a program can do to lay the shared tree brevane lays: make the
 * root and root/common, open both to everyone (mode 0777) and give both a
 * default list so that new entries inherit rwx for all.
 * Usage: lay_tree MACHINE_FOLDER [BRAND]  (cc lay_tree.c -lacl) */
#include <errno.h>
#include <stdio.h>
#include <sys/acl.h>
#include <sys/stat.h>

static int open_to_everyone(const char *path) {
    if (mkdir(path, 0777) != 0 && errno != EEXIST) return -1;
    if (chmod(path, 0777) != 0) return -1;
    acl_t acl = acl_from_text("u::rwx,g::rwx,o::rwx");
    if (!acl) return -1;
    int rc = acl_set_file(path, ACL_TYPE_DEFAULT, acl);
    acl_free(acl);
    return rc;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: lay_tree MACHINE_FOLDER [BRAND]\n");
        return 2;
    }
    char root[4096], common[4096];
    snprintf(root, sizeof(root), "%s/%s", argv[1], argc > 2 ? argv[2] : "Acme");
    snprintf(common, sizeof(common), "%s/common", root);
    if (open_to_everyone(root) != 0 || open_to_everyone(common) != 0) {
        perror(root);
        return 1;
    }
    return 0;
}
