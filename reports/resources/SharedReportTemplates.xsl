<?xml version="1.0" encoding="UTF-8"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
<xsl:template name="pageHeader"><div class="pageHeader">h</div></xsl:template>
</xsl:stylesheet>
