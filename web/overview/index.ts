// The overview page (the 概览 tab), as the page frame sees it.
export { OverviewPage, type OverviewPageProps } from './OverviewPage';
