"""The local engine's parts: model host, job store and worker, file answers, HTTP routes."""
