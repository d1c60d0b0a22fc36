#!/usr/bin/env bash
# Serves a release site made by arvenhal-publish over plain HTTP on
# 127.0.0.1, for a local test of a release: nginx with the documented server
# block (docs/nginx/arvenhal-updates.conf, every location, header and gzip
# rule as documented; only TLS left out), run as the current user with its
# pid, logs and temporary folders under a folder of its own. A launcher
# whose launcher.cfg says update_url=http://127.0.0.1:PORT/ then updates from
# it (the launcher accepts plain http for 127.0.0.1 only, and for private
# networks). Stops on Ctrl-C or TERM.
#
# usage: scripts/serve_site.sh SITE_DIR [PORT]    (PORT defaults to 8080)
#   The access log is printed as requests arrive.
set -euo pipefail
site=$(realpath "${1:?usage: serve_site.sh SITE_DIR [PORT]}")
port=${2:-8080}
root=$(cd "$(dirname "$(realpath "$0")")/.." && pwd)
nginx_bin=${NGINX:-$(command -v nginx || echo /usr/sbin/nginx)}
[[ -f "$site/manifest.txt" ]] || { echo "serve_site: $site holds no release (publish into it first)" >&2; exit 1; }
[[ -x "$nginx_bin" ]] || { echo "serve_site: nginx is missing: run scripts/setup.sh" >&2; exit 1; }

run=$(mktemp -d /tmp/arvenhal-serve-XXXXXX)
chmod 755 "$run"
mkdir "$run/tmp"
trap 'rm -rf "$run"' EXIT
# The documented block as plain http: the listen line without "ssl", the two
# certificate lines out, the placeholders filled in.
sed -e 's/^\(\s*listen\s\+@LISTEN@\)\s\+ssl;$/\1;/' -e '/^\s*ssl_certificate\(_key\)\?\s/d' \
    -e "s|@LISTEN@|127.0.0.1:$port|" -e 's|@SERVER_NAME@|127.0.0.1|' -e "s|@SITE_ROOT@|$site|" \
    "$root/docs/nginx/arvenhal-updates.conf" > "$run/site.conf"
if grep -v '^\s*#' "$run/site.conf" | grep -q '@[A-Z_]*@\|ssl'; then
    echo "serve_site: docs/nginx/arvenhal-updates.conf changed shape; this script needs updating" >&2
    exit 1
fi
# Started by root, nginx would run its workers as nobody, who may not read the site.
user=""
[[ $(id -u) -ne 0 ]] || user="user $(id -un) $(id -gn);"
cat > "$run/nginx.conf" <<CONF
$user
worker_processes 1;
daemon off;
pid $run/nginx.pid;
error_log stderr;
events { worker_connections 1024; }
http {
    access_log /dev/stdout;
    client_body_temp_path $run/tmp/body;
    proxy_temp_path $run/tmp/proxy;
    fastcgi_temp_path $run/tmp/fastcgi;
    uwsgi_temp_path $run/tmp/uwsgi;
    scgi_temp_path $run/tmp/scgi;
    include $run/site.conf;
}
CONF
echo "serving $site at http://127.0.0.1:$port/ (launcher.cfg: update_url=http://127.0.0.1:$port/); Ctrl-C stops"
"$nginx_bin" -p "$run" -c "$run/nginx.conf" -e stderr &
nginx_pid=$!
trap 'kill -TERM $nginx_pid 2>/dev/null || true; wait $nginx_pid 2>/dev/null || true; rm -rf "$run"' EXIT INT TERM
wait $nginx_pid
