// The OAuth clients this build was made with (see vite.scripts.config.js); empty outside a build.
/* global __TAVRO_CLOUD_CLIENTS__ */
export const BUILD_CLIENTS = typeof __TAVRO_CLOUD_CLIENTS__ === 'object' && __TAVRO_CLOUD_CLIENTS__ ? __TAVRO_CLOUD_CLIENTS__ : {};
