// The two drive providers: labels, OAuth clients and endpoints. The endpoints' hosts can be pointed at
// fake servers by the host for tests (see src/bridge/service-urls.js); the paths are fixed.
import { serviceBase, serviceOverridden } from '../src/bridge/service-urls.js';
import { BUILD_CLIENTS } from './build-settings.js';

// Names of the remote services as the test override knows them.
export const SERVICE_NAMES = Object.freeze({
  googleAccounts: 'google-accounts', // the consent page
  googleOAuth: 'google-oauth2', // the token endpoint
  googleApis: 'google-apis', // Drive v3
  microsoftLogin: 'microsoft-login', // consent page and token endpoint
  microsoftGraph: 'microsoft-graph', // Graph v1.0
});

const REAL_BASES = Object.freeze({
  'google-accounts': 'https://accounts.google.com',
  'google-oauth2': 'https://oauth2.googleapis.com',
  'google-apis': 'https://www.googleapis.com',
  'microsoft-login': 'https://login.microsoftonline.com',
  'microsoft-graph': 'https://graph.microsoft.com',
});

export function baseOf(name, target = globalThis) {
  return serviceBase(name, REAL_BASES[name], target);
}

// A build without clients still links against fake servers in tests: a provider whose sign-in the
// host points at a test server gets a fixed test client, which only that server ever sees.
function clientOf(clients, key, signInService, target) {
  const own = clients[key] || {};
  if (own.clientId || !serviceOverridden(signInService, target)) return own;
  return { clientId: `tavro-test-${key}`, clientSecret: key === 'gdrive' ? 'tavro-test-secret' : '' };
}

export function makeProviders({ clients = BUILD_CLIENTS, target = globalThis } = {}) {
  const google = clientOf(clients, 'gdrive', SERVICE_NAMES.googleAccounts, target);
  const microsoft = clientOf(clients, 'onedrive', SERVICE_NAMES.microsoftLogin, target);
  const login = baseOf(SERVICE_NAMES.microsoftLogin, target);
  return Object.freeze({
    gdrive: Object.freeze({
      key: 'gdrive',
      label: 'Google Drive',
      clientId: google.clientId || '',
      clientSecret: google.clientSecret || null,
      authUrl: `${baseOf(SERVICE_NAMES.googleAccounts, target)}/o/oauth2/v2/auth`,
      tokenUrl: `${baseOf(SERVICE_NAMES.googleOAuth, target)}/token`,
      scope: 'https://www.googleapis.com/auth/drive.file',
      redirectHost: '127.0.0.1',
    }),
    onedrive: Object.freeze({
      key: 'onedrive',
      label: 'OneDrive',
      clientId: microsoft.clientId || '',
      clientSecret: null,
      publicClient: true,
      authUrl: `${login}/common/oauth2/v2.0/authorize`,
      tokenUrl: `${login}/common/oauth2/v2.0/token`,
      scope: 'Files.ReadWrite offline_access',
      // Microsoft registers desktop clients' loopback redirect under this name, on any port.
      redirectHost: 'localhost',
    }),
  });
}

export function isConfigured(providers, key) {
  const provider = Object.prototype.hasOwnProperty.call(providers, key) ? providers[key] : null;
  const id = provider && typeof provider.clientId === 'string' ? provider.clientId : '';
  return id !== '' && !id.startsWith('PASTE_');
}
