# HTTP and HTTPS peer on 127.0.0.1: 18080 answers (404/500 for paths so named), 18081 never
# answers, 18443 is TLS with a self-signed certificate, 18089 stays refused. See http_peer.py.
tovrel_add_peer(http COMMAND ${TOVREL_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/http_peer.py)
