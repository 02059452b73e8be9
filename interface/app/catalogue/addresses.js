// Addresses of the public services this subsystem talks to. The three query interfaces can be
// pointed at fake services by the host in tests (see shell/service-urls.js); the web sites and the
// DOI resolver only build links and strip prefixes, so they stay fixed.
import { serviceBaseUrl } from '../shell/service-urls.js';

export const GUTENDEX_BASE = `${serviceBaseUrl('gutendex', 'https://gutendex.com')}/books/`;
export const ARXIV_API = `${serviceBaseUrl('arxiv', 'https://export.arxiv.org')}/api/query`;
export const OPENALEX_API = `${serviceBaseUrl('openalex', 'https://api.openalex.org')}/works`;
// Sent as `mailto` with every works query, so the works index can reach whoever runs the program.
export const OPENALEX_EMAIL = 'tavro-reader@example.org';

export const ARXIV_SITE = 'https://arxiv.org';
export const OPENALEX_SITE = 'https://openalex.org';
export const DOI_RESOLVER = 'https://doi.org';

/** True for an absolute http: or https: address (the only ones fetched, shown or opened). */
export function isWebAddress(value) {
  if (typeof value !== 'string' || !/^https?:\/\//i.test(value)) return false;
  try {
    const url = new URL(value);
    return (url.protocol === 'http:' || url.protocol === 'https:') && Boolean(url.host);
  } catch {
    return false;
  }
}
